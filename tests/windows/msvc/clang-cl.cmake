# SPDX-License-Identifier: MIT
# Builds the way MSVC does, with clang-cl and lld-link, for the MSVC-mode host
# that scripts/check-zip.sh builds against the zip's CMake package. There is
# no MSVC C runtime or Windows SDK here: CMake is told the compiler works
# instead of linking a test program with them, and the host names the system
# import libraries it needs itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER clang-cl-14)
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_LINKER lld-link-14)
set(CMAKE_C_COMPILER_WORKS ON)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries every program links: none to be had here")
