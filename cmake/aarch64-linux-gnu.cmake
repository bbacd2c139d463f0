# Cross-building for linux-arm64 with Debian's g++-aarch64-linux-gnu (or
# clang++ --target=aarch64-linux-gnu, with CMAKE_CXX_COMPILER set), the
# programs built run under qemu-aarch64-static with the cross C library.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake ...
# PACKSPAN_CROSS_PREFIXES (a list) adds folders of arm64 packages, such as
# a cross-built GoogleTest, to those searched.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
endif()
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(PACKSPAN_CROSS_SYSROOT /usr/aarch64-linux-gnu)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PACKSPAN_CROSS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH ${PACKSPAN_CROSS_SYSROOT} ${PACKSPAN_CROSS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The libraries come from the cross sysroot first: where arm64 packages are
# installed through multiarch too, the system's cache of libraries would
# give the cross loader another build of the C library.
find_program(PACKSPAN_QEMU qemu-aarch64-static)
if(PACKSPAN_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PACKSPAN_QEMU} -L ${PACKSPAN_CROSS_SYSROOT}
      -E LD_LIBRARY_PATH=${PACKSPAN_CROSS_SYSROOT}/lib)
endif()
