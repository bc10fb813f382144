# SPDX-License-Identifier: MIT
#
# The version lives in include/qor_json.h, the file every user of the library
# gets as it is; the project reads it from there before project(), so that
# file is the only place where it is written. The string macro must spell the
# three numbers, or the configure stops.

# Sets `out` to MAJOR.MINOR.PATCH read from the header.
function(qor_json_version_from_header header out)
  file(STRINGS ${header} lines REGEX "^#define QOR_JSON_VERSION_[A-Z]+ ")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#define QOR_JSON_VERSION_([A-Z]+) +([^ ]+)$")
      set(version_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  foreach(part MAJOR MINOR PATCH)
    if(NOT version_${part} MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${header}: QOR_JSON_VERSION_${part} is not defined as a number")
    endif()
  endforeach()
  set(version "${version_MAJOR}.${version_MINOR}.${version_PATCH}")
  if(NOT version_STRING STREQUAL "\"${version}\"")
    message(FATAL_ERROR "${header}: QOR_JSON_VERSION_STRING is ${version_STRING}, "
                        "but the three numbers make \"${version}\"")
  endif()
  set(${out} ${version} PARENT_SCOPE)
endfunction()

# Sets `out` to the number of the shared libraries' SONAMEs, read from the
# same header.
function(qor_json_abi_from_header header out)
  file(STRINGS ${header} lines REGEX "^#define QOR_JSON_ABI_VERSION ")
  if(NOT lines MATCHES "^#define QOR_JSON_ABI_VERSION ([0-9]+)$")
    message(FATAL_ERROR "${header}: QOR_JSON_ABI_VERSION is not defined as a number")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
