# SPDX-License-Identifier: MIT
#
# What the DLL carries for Windows users beyond its code: a version resource,
# and an MSVC import library qor_json.lib made from the list of exports in
# packaging/windows/qor_json.def (MinGW's import library libqor_json.dll.a
# comes from the linker).

configure_file(packaging/windows/qor_json.rc.in qor_json.rc @ONLY)
target_sources(qor_json PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/qor_json.rc)

find_program(QOR_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool)
if(NOT QOR_DLLTOOL)
  message(FATAL_ERROR "llvm-dlltool not found: install Debian's llvm-14 (bash scripts/install-deps.sh windows)")
endif()
set(QOR_DEF_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/qor_json.def)
set(QOR_MSVC_IMPORT_LIBRARY ${CMAKE_CURRENT_BINARY_DIR}/qor_json.lib)
add_custom_command(OUTPUT ${QOR_MSVC_IMPORT_LIBRARY}
  COMMAND ${QOR_DLLTOOL} -m i386:x86-64 -d ${QOR_DEF_FILE} -l ${QOR_MSVC_IMPORT_LIBRARY}
  DEPENDS ${QOR_DEF_FILE}
  COMMENT "Making the MSVC import library qor_json.lib"
  VERBATIM)
add_custom_target(qor_json_msvc_import_library ALL DEPENDS ${QOR_MSVC_IMPORT_LIBRARY})
