# What every cross toolchain file shares (cmake/toolchain-ARCH.cmake sets
# kalo_triplet, kalo_multiarch, kalo_qemu and perhaps kalo_qemu_options,
# then includes this file).
# The target's libraries (nettle, GoogleTest) come from .deb files unpacked
# into a sysroot of their own (cmake/cross.sh makes it); the C and C++
# libraries from the cross compiler's own tree under /usr/<triplet>.  The
# test programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${kalo_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${kalo_triplet}-g++)

if(NOT KALO_CROSS_SYSROOT)
  set(KALO_CROSS_SYSROOT $ENV{KALO_CROSS_SYSROOT})
endif()
# try_compile runs this file again in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KALO_CROSS_SYSROOT)

set(CMAKE_FIND_ROOT_PATH ${KALO_CROSS_SYSROOT} /usr/${kalo_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE ${kalo_multiarch})

set(ENV{PKG_CONFIG_LIBDIR} ${KALO_CROSS_SYSROOT}/usr/lib/${kalo_multiarch}/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${KALO_CROSS_SYSROOT})
set(ENV{PKG_CONFIG_PATH} "")

# The unpacked libraries are not where the loader looks: a test program
# finds them by its run path, and qemu finds the loader and libc in the
# compiler's tree.  The loader's search path names that tree too: without
# it, an i386 program reads the machine's own /etc/ld.so.cache, takes the
# libc of libc6-i386 from /lib32, and its first thread or fork hangs
# under qemu.
set(CMAKE_BUILD_RPATH ${KALO_CROSS_SYSROOT}/usr/lib/${kalo_multiarch})
# kalo_qemu_options picks a processor where qemu's default is newer than
# the architecture's baseline.
set(CMAKE_CROSSCOMPILING_EMULATOR
    qemu-${kalo_qemu} ${kalo_qemu_options} -L /usr/${kalo_triplet} -E LD_LIBRARY_PATH=/usr/${kalo_triplet}/lib)
