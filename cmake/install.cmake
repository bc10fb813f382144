# SPDX-License-Identifier: MIT
# Install rules: the two shared libraries with their SONAME links, their
# headers, the qor-json command, a CMake package (qor_json::qor_json,
# qor_json::qorj), a pkg-config file for each library, the licence and
# README, and the Python package. Each rule names the component, and so the
# package, it belongs to (cmake/packaging.cmake):
#   runtime        the library of the twenty exports (its versioned file and SONAME link)
#   qorj_runtime   the C API's library, libqorj (the same)
#   development    the headers, the link-time library files
#   package_files  the CMake package and the pkg-config files (Linux)
#   documentation  LICENSE and README.md (on Windows, the zip's own README)
#   python         the Python package's files
# The command's rules (tools/) are the "tools" component.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QOR_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/qor_json" CACHE STRING
  "Where the CMake package files go, relative to the prefix")
# On Windows the install tree is the zip, where python/ at the top is easy to
# find and to name in PYTHONPATH.
if(WIN32)
  set(python_install_dir python)
else()
  set(python_install_dir "${CMAKE_INSTALL_LIBDIR}/qor_json/python")
endif()
set(QOR_PYTHON_INSTALL_DIR "${python_install_dir}" CACHE STRING
  "Where the Python package goes, relative to the prefix (e.g. a site-packages directory)")

set(qor_json_targets qor_json)
if(TARGET qor_json_static)
  list(APPEND qor_json_targets qor_json_static)
endif()
# A shared library is read, not run: no execute bits (Debian's rule too).
install(TARGETS ${qor_json_targets} EXPORT qor_json_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(TARGETS qorj EXPORT qor_json_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT qorj_runtime NAMELINK_COMPONENT development
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT qorj_runtime
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(WIN32)
  install(FILES ${QOR_MSVC_IMPORT_LIBRARIES} ${QOR_DEF_FILES}
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  # The zip's README speaks of the zip's own paths and of Windows tools.
  install(FILES LICENSE DESTINATION . COMPONENT documentation)
  install(FILES packaging/windows/README.md DESTINATION . COMPONENT documentation)
else()
  install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)
endif()

# The CMake package, for the install tree and for the build tree: a project
# may point qor_json_DIR at this build directory. The files to be installed
# are made in install-files/, apart from the build tree's own.
set(QOR_INSTALL_FILES ${CMAKE_CURRENT_BINARY_DIR}/install-files)
install(EXPORT qor_json_targets
  NAMESPACE qor_json::
  FILE qor_jsonTargets.cmake
  DESTINATION ${QOR_CMAKE_INSTALL_DIR}
  COMPONENT package_files)
configure_package_config_file(cmake/qor_jsonConfig.cmake.in
  ${QOR_INSTALL_FILES}/qor_jsonConfig.cmake
  INSTALL_DESTINATION ${QOR_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qor_jsonConfigVersion.cmake
  COMPATIBILITY AnyNewerVersion)
install(FILES
  ${QOR_INSTALL_FILES}/qor_jsonConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/qor_jsonConfigVersion.cmake
  DESTINATION ${QOR_CMAKE_INSTALL_DIR}
  COMPONENT package_files)
export(EXPORT qor_json_targets
  NAMESPACE qor_json::
  FILE ${CMAKE_CURRENT_BINARY_DIR}/qor_jsonTargets.cmake)
configure_package_config_file(cmake/qor_jsonConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qor_jsonConfig.cmake
  INSTALL_DESTINATION ${CMAKE_CURRENT_BINARY_DIR}
  INSTALL_PREFIX ${CMAKE_CURRENT_BINARY_DIR})

# The .pc file finds the prefix from where it lies, so an install with
# --prefix, DESTDIR or a moved tree stays right.
set(QOR_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${QOR_PC_DIR}")
  set(QOR_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up "/${QOR_PC_DIR}" "/")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(QOR_PC_PREFIX "\${pcfiledir}/${up}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(QOR_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(QOR_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
foreach(pc qor_json qorj)
  configure_file(cmake/${pc}.pc.in ${QOR_INSTALL_FILES}/${pc}.pc @ONLY)
  # Windows has no common place that pkg-config looks in: the zip offers the
  # CMake package instead.
  if(NOT WIN32)
    install(FILES ${QOR_INSTALL_FILES}/${pc}.pc DESTINATION ${QOR_PC_DIR} COMPONENT package_files)
  endif()
endforeach()

# The build tree's .pc files name the headers' and the libraries' directories
# here: PKG_CONFIG_PATH=<this build directory> pkg-config ... qor_json (qorj).
set(QOR_PC_PREFIX ${CMAKE_CURRENT_BINARY_DIR})
set(QOR_PC_LIBDIR ${CMAKE_CURRENT_BINARY_DIR})
set(QOR_PC_INCLUDEDIR ${CMAKE_CURRENT_SOURCE_DIR}/include)
foreach(pc qor_json qorj)
  configure_file(cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
endforeach()

# The Python package, with a link to the library beside it, which is the
# second place the package looks: it then needs no search path set.
install(DIRECTORY bindings/python/qor_json DESTINATION ${QOR_PYTHON_INSTALL_DIR} COMPONENT python
  FILES_MATCHING PATTERN *.py PATTERN *.pyi PATTERN py.typed PATTERN __pycache__ EXCLUDE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(library_name "libqor_json.so.${QOR_JSON_ABI}")
  set(package_dir "${QOR_PYTHON_INSTALL_DIR}/qor_json")
  if(NOT IS_ABSOLUTE "${package_dir}")
    set(package_dir "\${CMAKE_INSTALL_PREFIX}/${package_dir}")
  endif()
  if(IS_ABSOLUTE "${QOR_PYTHON_INSTALL_DIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(link_target "${CMAKE_INSTALL_FULL_LIBDIR}/${library_name}")
  else()
    file(RELATIVE_PATH link_target "/${QOR_PYTHON_INSTALL_DIR}/qor_json" "/${CMAKE_INSTALL_LIBDIR}/${library_name}")
  endif()
  install(CODE "
    set(link \"\$ENV{DESTDIR}${package_dir}/${library_name}\")
    message(STATUS \"Installing: \${link} -> ${link_target}\")
    file(CREATE_LINK \"${link_target}\" \"\${link}\" SYMBOLIC)")
endif()
