# Cross build for Debian's mips64el (cmake/cross.sh mips64el).
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(kalo_triplet mips64el-linux-gnuabi64)
set(kalo_multiarch mips64el-linux-gnuabi64)
set(kalo_qemu mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
