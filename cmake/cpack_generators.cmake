# SPDX-License-Identifier: MIT
#
# Read by cpack once for each generator (CPACK_PROJECT_CONFIG_FILE). The
# .tar.gz is the whole install tree.
if(CPACK_GENERATOR STREQUAL "DEB")
  # One package per component, or per group of them.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime qorj_runtime development package_files tools)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  # What a Windows user links and runs, under one folder named with the
  # version: the whole install tree, installed in one go (one install per
  # component would list a folder they share once for each).
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
