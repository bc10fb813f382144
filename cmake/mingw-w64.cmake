# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows: clang targeting MinGW-w64, with the
# MinGW-w64 headers, C runtime start-up files, binutils and libgcc from
# Debian's g++-mingw-w64-x86-64-posix.
#
# Why clang and not the MinGW gcc: that gcc compiles `thread_local` as
# emulated TLS (__emutls_get_address), which allocates each thread's block
# lazily and registers a destructor per thread. clang puts the same variables
# into the image's static TLS section, which the loader gives every thread
# zero-initialised, with nothing of ours running at thread start or end.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${mingw_triple})
set(CMAKE_CXX_COMPILER_TARGET ${mingw_triple})
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_AR ${mingw_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triple}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${mingw_triple}-objdump CACHE FILEPATH "")

# clang 14 does not recognise Debian's "12-posix" gcc directory as a gcc
# installation, so libgcc and the libstdc++ headers are named here.
file(GLOB mingw_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${mingw_triple}/*-posix)
list(SORT mingw_gcc_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET mingw_gcc_dirs 0 mingw_gcc_dir)
set(mingw_cxx_headers ${mingw_gcc_dir}/include/c++)
string(JOIN " " CMAKE_CXX_FLAGS_INIT
  -isystem ${mingw_cxx_headers}
  -isystem ${mingw_cxx_headers}/${mingw_triple}
  -isystem ${mingw_cxx_headers}/backward)
# The compiler's own runtime goes into each image, so nothing beyond the
# system and the C runtime DLL is needed at run time.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-L${mingw_gcc_dir} -static-libgcc")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${mingw_gcc_dir} -static -pthread")

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
