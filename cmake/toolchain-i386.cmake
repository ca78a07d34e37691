# Cross build for Debian's i386 (cmake/cross.sh i386).
set(CMAKE_SYSTEM_PROCESSOR i386)
set(kalo_triplet i686-linux-gnu)
set(kalo_multiarch i386-linux-gnu)
set(kalo_qemu i386)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
