# Install rules: the shared library with its SONAME links, the header, the
# qor-json command, a CMake package (qor_json::qor_json), a pkg-config file
# and the Python package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QOR_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/qor_json" CACHE STRING
  "Where the CMake package files go, relative to the prefix")
set(QOR_PYTHON_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/qor_json/python" CACHE STRING
  "Where the Python package goes, relative to the prefix (e.g. a site-packages directory)")

install(TARGETS qor_json EXPORT qor_json_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/qor_json.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT qor_json_targets
  NAMESPACE qor_json::
  FILE qor_jsonTargets.cmake
  DESTINATION ${QOR_CMAKE_INSTALL_DIR})
configure_package_config_file(cmake/qor_jsonConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qor_jsonConfig.cmake
  INSTALL_DESTINATION ${QOR_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qor_jsonConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/qor_jsonConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/qor_jsonConfigVersion.cmake
  DESTINATION ${QOR_CMAKE_INSTALL_DIR})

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
configure_file(cmake/qor_json.pc.in ${CMAKE_CURRENT_BINARY_DIR}/qor_json.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qor_json.pc DESTINATION ${QOR_PC_DIR})

# The Python package, with a link to the library beside it, which is the
# second place the package looks: it then needs no search path set.
install(DIRECTORY bindings/python/qor_json DESTINATION ${QOR_PYTHON_INSTALL_DIR}
  PATTERN __pycache__ EXCLUDE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(library_name "libqor_json.so.${PROJECT_VERSION_MAJOR}")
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
