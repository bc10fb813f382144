# SPDX-License-Identifier: MIT
#
# qor_json::qor_json_static: the library for hosts that link it into
# themselves. Hidden visibility keeps internal
# names out of a shared object's dynamic table, but inside one link they are
# ordinary global symbols: a host defining a name the engine also uses would
# clash with it, or silently take the engine's. So the archive holds a single
# object, linked from the engine's objects, in which every hidden symbol has
# been made local: a host linking it sees the qor_* functions and
# nothing else. This needs ELF's visibility; other platforms get the shared
# library only.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "QOR_BUILD_STATIC: the static library is made on Linux only")
endif()

set(qor_json_static_object ${CMAKE_CURRENT_BINARY_DIR}/qor_json_static.o)
# --force-group-allocation settles COMDAT groups here, so none of the
# localised symbols stays the key of a group the host's link would merge.
add_custom_command(OUTPUT ${qor_json_static_object}
  COMMAND ${CMAKE_LINKER} -r --force-group-allocation -o ${qor_json_static_object}
    $<TARGET_OBJECTS:qor_json_objects>
  COMMAND ${CMAKE_OBJCOPY} --localize-hidden ${qor_json_static_object}
  DEPENDS qor_json_objects $<TARGET_OBJECTS:qor_json_objects>
  COMMENT "Linking the engine into one object with only the qor_* symbols global"
  COMMAND_EXPAND_LISTS VERBATIM)

add_library(qor_json_static STATIC ${qor_json_static_object})
add_library(qor_json::qor_json_static ALIAS qor_json_static)
target_sources(qor_json_static PUBLIC FILE_SET HEADERS BASE_DIRS include FILES include/qor_json.h)
# libqor_json.a beside libqor_json.so: -lqor_json still takes the shared one.
set_target_properties(qor_json_static PROPERTIES OUTPUT_NAME qor_json LINKER_LANGUAGE C)
