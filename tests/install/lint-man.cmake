# Lints one manual page: groff with every warning on must stay silent, and so
# must mandoc's linter where it is installed. Also checks that the page's
# title line names the project's current version.
#   cmake -DPAGE=... -DVERSION=... [-DGROFF=...] [-DMANDOC=...] -P lint-man.cmake

file(STRINGS "${PAGE}" title REGEX "^\\.TH ")
if(NOT title MATCHES "\"vantaro ${VERSION}\"")
  message(FATAL_ERROR "${PAGE}: the .TH line does not name vantaro ${VERSION}: ${title}")
endif()

set(linted 0)
if(GROFF)
  execute_process(COMMAND ${GROFF} -ww -man -z "${PAGE}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "groff -ww -man -z ${PAGE} (exit ${rc}):\n${out}")
  endif()
  message(STATUS "groff -ww -man -z: clean")
  set(linted 1)
endif()
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -T lint -W warning "${PAGE}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "mandoc -T lint -W warning ${PAGE} (exit ${rc}):\n${out}")
  endif()
  message(STATUS "mandoc -T lint -W warning: clean")
  set(linted 1)
endif()
if(NOT linted)
  message("SKIPPED: neither groff nor mandoc is installed")
endif()
