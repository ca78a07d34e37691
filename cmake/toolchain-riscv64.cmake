# Cross build for Debian's riscv64 (cmake/cross.sh riscv64).
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(kalo_triplet riscv64-linux-gnu)
set(kalo_multiarch riscv64-linux-gnu)
set(kalo_qemu riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
