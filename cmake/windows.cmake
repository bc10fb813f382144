# SPDX-License-Identifier: MIT
#
# What each DLL carries for Windows users beyond its code: its exports, the
# list of its .def in packaging/windows (the engine's objects carry no
# export marks, so that each DLL exports its own functions only); a version
# resource; and an MSVC import library NAME.lib made from the same .def
# (MinGW's import library libNAME.dll.a comes from the linker).
# QOR_DEF_FILES and QOR_MSVC_IMPORT_LIBRARIES list them for the install.

find_program(QOR_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool)
if(NOT QOR_DLLTOOL)
  message(FATAL_ERROR "llvm-dlltool not found: install Debian's llvm-14 (bash scripts/install-deps.sh windows)")
endif()

set(QOR_DEF_FILES)
set(QOR_MSVC_IMPORT_LIBRARIES)
function(qor_json_windows_dll name description)
  set(QOR_DLL_NAME ${name})
  set(QOR_DLL_DESCRIPTION ${description})
  configure_file(packaging/windows/library.rc.in ${name}.rc @ONLY)
  set(def_file ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/${name}.def)
  target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc ${def_file})
  set(import_library ${CMAKE_CURRENT_BINARY_DIR}/${name}.lib)
  add_custom_command(OUTPUT ${import_library}
    COMMAND ${QOR_DLLTOOL} -m i386:x86-64 -d ${def_file} -l ${import_library}
    DEPENDS ${def_file}
    COMMENT "Making the MSVC import library ${name}.lib"
    VERBATIM)
  add_custom_target(${name}_msvc_import_library ALL DEPENDS ${import_library})
  set(QOR_DEF_FILES ${QOR_DEF_FILES} ${def_file} PARENT_SCOPE)
  set(QOR_MSVC_IMPORT_LIBRARIES ${QOR_MSVC_IMPORT_LIBRARIES} ${import_library} PARENT_SCOPE)
endfunction()

qor_json_windows_dll(qor_json "qor_json: answers about JSON text through a C boundary")
qor_json_windows_dll(qorj "qorj: the qor_json engine for JSON from elsewhere, through plain C")
