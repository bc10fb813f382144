# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, then uses it the ways a user would:
# the example hosts built through find_package and through pkg-config (the
# twenty exports' c_host, the C API's c_fields), the installed qor-json
# command (also copied away from the library, which it does not load), and
# the installed Python package. Nothing from the build tree is on any search
# path. Then the same hosts against the build tree itself, whose CMake
# package and .pc files name it.
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
unset(ENV{QOR_JSON_LIBRARY})
unset(ENV{LD_LIBRARY_PATH})
unset(ENV{PYTHONPATH})

# Runs a command that must succeed and, unless `expected` is empty, print
# exactly `expected`.
function(check_run what expected)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
    WORKING_DIRECTORY ${WORK_DIR})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: exit ${status}\n${out}${err}")
  endif()
  if(NOT expected STREQUAL "" AND NOT out STREQUAL expected)
    message(FATAL_ERROR "${what}: printed\n${out}\nexpected\n${expected}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
check_run("install" "" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file include/qor_json.h lib/libqor_json.so.1 lib/libqor_json.so lib/pkgconfig/qor_json.pc
             include/qorj.h include/qorj.hpp lib/libqorj.so.1 lib/libqorj.so lib/pkgconfig/qorj.pc
             lib/cmake/qor_json/qor_jsonConfig.cmake share/doc/qor_json/LICENSE)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

set(host_args "{\"a\": [1, 2], \"b\": true}" a)
set(host_output "kind: object\nmembers: 2\na: [1,2]\n")

# c_fields on JSON Lines with a CRLF line, a line that is not JSON and a last
# line with no LF: one row per line, the bad one reported with its place.
set(fields_input ${WORK_DIR}/records.jsonl)
set(fields_args ${fields_input} /id /user/name /tags)
set(fields_output "1\tAda\\tL\t[\"x\"]\n2\tBé\t\n\t\t\n4\t\t[1,2]\n")
set(fields_error "${fields_input}:3:3: expected a value\n")
# Runs c_fields, which must exit 1 (a line is not JSON) with exactly the
# output and the message above.
function(check_fields what program)
  execute_process(COMMAND ${program} ${fields_args} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT out STREQUAL fields_output OR NOT err STREQUAL fields_error)
    message(FATAL_ERROR "${what}: exit ${status}, printed\n${out}\nand\n${err}\nexpected exit 1,\n${fields_output}\nand\n${fields_error}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

set(host_build ${WORK_DIR}/find-package)
check_run("configure through find_package" "" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/c_host
  -B ${host_build} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER})
check_run("build through find_package" "" ${CMAKE_COMMAND} --build ${host_build})
check_run("run the find_package host" "${host_output}" ${host_build}/c_host ${host_args})
file(WRITE ${fields_input} "{\"id\":1,\"user\":{\"name\":\"Ada\\tL\"},\"tags\":[\"x\"]}\r\n"
  "{\"id\":2,\"user\":{\"name\":\"B\\u00e9\"}}\n  oops\n{\"id\":4,\"tags\":[1, 2]}")
set(fields_build ${WORK_DIR}/fields-find-package)
check_run("configure c_fields through find_package" "" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/c_fields
  -B ${fields_build} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER})
check_run("build c_fields through find_package" "" ${CMAKE_COMMAND} --build ${fields_build})
check_fields("run the find_package c_fields" ${fields_build}/c_fields)

# pkg-config must find the package from the .pc file alone.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs qor_json
  RESULT_VARIABLE status OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${PKG_CONFIG} --variable=libdir qor_json
  OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know qor_json")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
check_run("build through pkg-config" "" ${C_COMPILER} ${SOURCE_DIR}/examples/c_host/host.c
  -o ${WORK_DIR}/pkg-config-host ${flags} -Wl,-rpath,${libdir})
check_run("run the pkg-config host" "${host_output}" ${WORK_DIR}/pkg-config-host ${host_args})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs qorj
  RESULT_VARIABLE status OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know qorj")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
check_run("build c_fields through pkg-config" "" ${C_COMPILER} -std=c99 ${SOURCE_DIR}/examples/c_fields/fields.c
  -o ${WORK_DIR}/pkg-config-fields ${flags} -Wl,-rpath,${libdir})
check_fields("run the pkg-config c_fields" ${WORK_DIR}/pkg-config-fields)

if(WITH_TOOLS)
  check_run("installed qor-json" "\"Ada Lovelace\"\n"
    ${prefix}/bin/qor-json get customer ${SOURCE_DIR}/examples/order.json)
  # The first line names the release; the others, the reading and the kernel.
  execute_process(COMMAND ${prefix}/bin/qor-json --version RESULT_VARIABLE status OUTPUT_VARIABLE out)
  string(FIND "${out}" "qor-json ${VERSION}\n" at)
  if(NOT status EQUAL 0 OR NOT at EQUAL 0)
    message(FATAL_ERROR "installed qor-json --version: exit ${status}, printed\n${out}\nexpected first\nqor-json ${VERSION}")
  endif()
  message(STATUS "installed qor-json --version: ok")
  # The command holds the engine: a copy away from the library answers too.
  file(COPY ${prefix}/bin/qor-json DESTINATION ${WORK_DIR}/alone)
  check_run("qor-json away from the library" "\"Ada Lovelace\"\n"
    ${WORK_DIR}/alone/qor-json get customer ${SOURCE_DIR}/examples/order.json)
endif()

# The package finds the library through the link installed beside it. (No
# semicolons in the code: CMake would split the argument there.)
set(ENV{PYTHONPATH} ${prefix}/${PYTHON_DIR})
check_run("installed Python package" "[1,2] 2 True\n" ${PYTHON} -c
  "import qor_json as q\nt = '{\"a\": [1, 2]}'\nprint(q.get(t, 'a'), q.array_len(q.get(t, 'a')), q.has_key(t, 'a'))")

# The build tree as a package: qor_json_DIR and PKG_CONFIG_PATH name the
# build directory.
set(tree_build ${WORK_DIR}/build-tree-package)
check_run("configure against the build tree" "" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/c_host
  -B ${tree_build} -Dqor_json_DIR=${BUILD_DIR} -DCMAKE_C_COMPILER=${C_COMPILER})
check_run("build against the build tree" "" ${CMAKE_COMMAND} --build ${tree_build})
check_run("run the build tree's find_package host" "${host_output}" ${tree_build}/c_host ${host_args})
set(tree_fields ${WORK_DIR}/build-tree-fields)
check_run("configure c_fields against the build tree" "" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/c_fields
  -B ${tree_fields} -Dqor_json_DIR=${BUILD_DIR} -DCMAKE_C_COMPILER=${C_COMPILER})
check_run("build c_fields against the build tree" "" ${CMAKE_COMMAND} --build ${tree_fields})
check_fields("run the build tree's c_fields" ${tree_fields}/c_fields)
# Lines across the 1 MiB blocks it reads, one of them longer than a block.
string(REPEAT "{\"id\":12,\"user\":{\"name\":\"n\"}}\r\n" 50000 many_records)
string(REPEAT "x" 1500000 long_name)
file(WRITE ${fields_input} "${many_records}{\"user\":{\"name\":\"${long_name}\"},\"id\":3}\n${many_records}")
string(REPEAT "12\tn\t\n" 50000 many_rows)
set(fields_output "${many_rows}3\t${long_name}\t\n${many_rows}")
set(fields_error "")
execute_process(COMMAND ${tree_fields}/c_fields ${fields_args} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL fields_output OR NOT err STREQUAL "")
  string(LENGTH "${out}" out_length)
  string(LENGTH "${fields_output}" expected_length)
  message(FATAL_ERROR "c_fields across blocks: exit ${status}, ${out_length} bytes out (expected ${expected_length}): ${err}")
endif()
message(STATUS "c_fields across blocks: ok")

set(ENV{PKG_CONFIG_PATH} ${BUILD_DIR})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs qor_json
  RESULT_VARIABLE status OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know the build tree's qor_json")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
check_run("build through the build tree's pkg-config file" "" ${C_COMPILER}
  ${SOURCE_DIR}/examples/c_host/host.c -o ${WORK_DIR}/tree-pkg-config-host ${flags} -Wl,-rpath,${BUILD_DIR})
check_run("run the build tree's pkg-config host" "${host_output}" ${WORK_DIR}/tree-pkg-config-host ${host_args})
