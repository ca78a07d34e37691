# Cross build for Debian's armhf (cmake/cross.sh armhf).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(kalo_triplet arm-linux-gnueabihf)
set(kalo_multiarch arm-linux-gnueabihf)
set(kalo_qemu arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
