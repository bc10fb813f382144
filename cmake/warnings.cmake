# SPDX-License-Identifier: MIT
#
# Warnings are set on each target this project compiles, not on a directory:
# a project that adds this one with add_subdirectory keeps its own flags, and
# third-party code built here (GoogleTest's sources in a cross build) is left
# as it is.

# Adds -Wall -Wextra to every compiled target defined in `dir` and in those
# of its subdirectories that lie inside this project's source tree.
function(qor_json_warnings_below dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra>")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdirectory}" NORMALIZE inside)
    if(inside)
      qor_json_warnings_below(${subdirectory})
    endif()
  endforeach()
endfunction()
