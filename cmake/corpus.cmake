# SPDX-License-Identifier: MIT
# Where the tests and the C++ benchmark read the three benchmark documents
# (twitter.json, citm_catalog.json, canada.json): $QOR_CORPUS_DIR when set,
# else shared/corpus beside the project when it is there, else corpus/ in the
# project, which scripts/fetch-corpus.sh fills. The scripts make the same
# choice (scripts/corpus.sh). The documents are never part of the project.
include_guard(GLOBAL)
if(DEFINED ENV{QOR_CORPUS_DIR} AND NOT "$ENV{QOR_CORPUS_DIR}" STREQUAL "")
  set(corpus_dir "$ENV{QOR_CORPUS_DIR}")
else()
  cmake_path(ABSOLUTE_PATH PROJECT_SOURCE_DIR NORMALIZE OUTPUT_VARIABLE project_dir)
  cmake_path(GET project_dir PARENT_PATH beside_project)
  if(IS_DIRECTORY "${beside_project}/shared/corpus")
    set(corpus_dir "${beside_project}/shared/corpus")
  else()
    set(corpus_dir "${PROJECT_SOURCE_DIR}/corpus")
  endif()
endif()
set(QOR_CORPUS_DIR "${corpus_dir}" CACHE PATH
  "Directory of the benchmark documents (bash scripts/fetch-corpus.sh fills it)")
set(missing_documents)
foreach(document twitter.json citm_catalog.json canada.json)
  if(NOT EXISTS "${QOR_CORPUS_DIR}/${document}")
    list(APPEND missing_documents ${document})
  endif()
endforeach()
if(missing_documents)
  # ctest shows a skipped test without its reason: it is said here.
  list(JOIN missing_documents " " missing_documents)
  message(STATUS "benchmark documents ${missing_documents} are not in ${QOR_CORPUS_DIR}: the tests that read "
                 "them skip them; get them with 'bash scripts/fetch-corpus.sh'")
endif()
