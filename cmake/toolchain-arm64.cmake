# Cross build for Debian's arm64 (cmake/cross.sh arm64).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(kalo_triplet aarch64-linux-gnu)
set(kalo_multiarch aarch64-linux-gnu)
set(kalo_qemu aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
