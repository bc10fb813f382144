# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu); test programs run under qemu-aarch64 with the
# target's C library from /usr/aarch64-linux-gnu.
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(arm_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${arm_triple}-gcc)
set(CMAKE_CXX_COMPILER ${arm_triple}-g++)
set(CMAKE_AR ${arm_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${arm_triple}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${arm_triple}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${arm_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${arm_triple})
