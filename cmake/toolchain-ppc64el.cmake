# Cross build for Debian's ppc64el (cmake/cross.sh ppc64el).
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(kalo_triplet powerpc64le-linux-gnu)
set(kalo_multiarch powerpc64le-linux-gnu)
set(kalo_qemu ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
