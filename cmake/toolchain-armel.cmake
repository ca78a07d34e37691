# Cross build for Debian's armel (cmake/cross.sh armel).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(kalo_triplet arm-linux-gnueabi)
set(kalo_multiarch arm-linux-gnueabi)
set(kalo_qemu arm)
# Debian's armel is ARMv5TE (soft float, no atomic instructions); qemu's
# default processor is its newest, which would run later instructions too.
set(kalo_qemu_options -cpu arm926)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
