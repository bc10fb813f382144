# SPDX-License-Identifier: MIT
#
# Packages made by CPack from the install rules' components:
#   Linux (cpack -G DEB, -G TGZ), from a build configured with
#   CMAKE_INSTALL_PREFIX=/usr:
#     libqor-json1     the library of the twenty exports: libqor_json.so.1 and its file
#     libqorj1         the C API's library: libqorj.so.1 and its file
#     libqor-json-dev  headers (qor_json.h, qorj.h, qorj.hpp), libqor_json.so,
#                      libqorj.so, the static archive when built, CMake
#                      package, pkg-config files (qor_json.pc, qorj.pc)
#     qor-json-tools   the qor-json command
#     qor_json-<version>-Linux.tar.gz  the whole install tree
#   Windows (cpack -G ZIP), from the cross build:
#     qor_json-<version>-win64.zip  the install tree in one folder,
#                      qor_json-<version>-win64/: bin/ (the two DLLs, command),
#                      include/, lib/ (for each DLL NAME.lib, NAME.def and
#                      libNAME.dll.a; the CMake package in cmake/qor_json/),
#                      python/qor_json/ (the package's Python files), LICENSE,
#                      and README.md from packaging/windows/
# scripts/packages.sh configures the builds and makes these. What differs by
# generator is in cmake/cpack_generators.cmake.
set(QOR_PACKAGE_CONTACT "the qor_json authors" CACHE STRING
  "Maintainer of the Debian packages, \"Name <address>\"")

set(CPACK_PACKAGE_NAME qor_json)
set(CPACK_PACKAGE_VENDOR "the qor_json authors")
set(CPACK_PACKAGE_CONTACT "${QOR_PACKAGE_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_generators.cmake)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME qor_json-${PROJECT_VERSION}-win64)
  set(CPACK_ARCHIVE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
  include(CPack)
  return()
endif()

# A cross build for another Linux (scripts/packages.sh arm64) makes the
# tarball alone, named with its processor: dpkg-shlibdeps knows only the
# build machine's libraries.
if(CMAKE_CROSSCOMPILING)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB TGZ)

# Debian's way for a shared library: the library package is named after the
# SONAME (libqor_json.so.1: libqor-json1, libqorj.so.1: libqorj1) and holds
# the library alone; the -dev package holds what building against either
# needs and requires exactly this build of both.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libqor-json${QOR_JSON_ABI})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The shlibs file tells dpkg-shlibdeps of programs linking the library which
# package brings it; the trigger refreshes the loader's cache.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "library answering questions about JSON text through a C boundary
qor_json validates JSON text, re-serialises it compactly, tells the kind
and size of its top-level value, and reads one member by key or one array
element by index. Its parser is lenient and never fails. It is written in
C++, exported with C linkage, and needs nothing but the C library.
.
This package holds the shared library.")

set(CPACK_DEBIAN_QORJ_RUNTIME_PACKAGE_NAME libqorj${QOR_JSON_ABI})
set(CPACK_DEBIAN_QORJ_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_QORJ_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_QORJ_RUNTIME_DESCRIPTION
  "C library reading JSON from elsewhere: validation, JSON Pointers, JSON Lines
qorj reads standard JSON (RFC 8259), or the lenient dialect of qor_json on
request, straight from the caller's bytes with no document built. It says
where and why a text is not JSON (offset, line, column, reason), answers
many JSON Pointers from one read of each text or each JSON Lines record as
spans into the text, decodes values into the caller's buffers, minifies,
and walks the items of arrays and objects. Plain C99 types; it needs
nothing but the C library.
.
This package holds the shared library.")

set(CPACK_COMPONENT_DEVELOPMENT_GROUP dev)
set(CPACK_COMPONENT_PACKAGE_FILES_GROUP dev)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libqor-json-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${PROJECT_VERSION}), ${CPACK_DEBIAN_QORJ_RUNTIME_PACKAGE_NAME} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "development files for qor_json and qorj, JSON libraries with a C boundary
qor_json validates JSON text, re-serialises it compactly, tells the kind
and size of its top-level value, and reads one member by key or one array
element by index. qorj, from the same engine, reads standard JSON from
elsewhere: validation with a position, JSON Pointers, JSON Lines.
.
This package holds the headers (qor_json.h, qorj.h and the C++ wrapper
qorj.hpp), the link libraries, the CMake package (find_package(qor_json)
gives qor_json::qor_json and qor_json::qorj) and the pkg-config files.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME qor-json-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# The command holds the engine itself (tools/): it needs the C library only,
# which dpkg-shlibdeps finds.
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
  "command-line queries of JSON text with qor_json
The qor-json command answers one question about a JSON document read from
a file or standard input, or about every line of JSON Lines files: whether
it reads as one value, its compact form, the kind and size of its top-level
value, a value by key, index or JSON Pointer, or several values as TSV, CSV
or JSON arrays. It reads leniently, as the library does, or as standard
JSON with --strict.")

# Each package carries the licence as its Debian copyright file. Only an
# install of one component (as CPack makes them) takes these; a full install
# has LICENSE in its documentation directory instead.
foreach(component runtime qorj_runtime development tools)
  set(package ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME})
  if(component STREQUAL "qorj_runtime")
    set(package ${CPACK_DEBIAN_QORJ_RUNTIME_PACKAGE_NAME})
  elseif(component STREQUAL "development")
    set(package ${CPACK_DEBIAN_DEV_PACKAGE_NAME})
  elseif(component STREQUAL "tools")
    set(package ${CPACK_DEBIAN_TOOLS_PACKAGE_NAME})
  endif()
  install(FILES packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
