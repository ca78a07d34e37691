# Cross build for Debian's s390x (cmake/cross.sh s390x).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(kalo_triplet s390x-linux-gnu)
set(kalo_multiarch s390x-linux-gnu)
set(kalo_qemu s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
