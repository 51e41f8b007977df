# Installs the Python component of a build into a scratch prefix and walks
# the sample with the module imported from there (by the prefix's Python
# path alone).
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DPYDIR=... -DPYTHON=... -DSAMPLE=... -P installed.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix" --component python
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install of the python component failed")
endif()
foreach(f __init__.py __init__.pyi py.typed _ddr.py _write.py _formats.py)
  if(NOT EXISTS "${WORK_DIR}/prefix/${PYDIR}/vantaro/${f}")
    message(FATAL_ERROR "not installed: ${PYDIR}/vantaro/${f}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PYTHONPATH=${WORK_DIR}/prefix/${PYDIR}"
  ${PYTHON} -c "import sys, vantaro; assert vantaro.__file__.startswith(sys.argv[1]), vantaro.__file__; print(sum(len(f.values) for r in vantaro.open(sys.argv[2]) for f in r))"
  "${WORK_DIR}/prefix" "${SAMPLE}"
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT rc EQUAL 0 OR NOT out STREQUAL "34")
  message(FATAL_ERROR "the installed module did not walk the sample: ${out} ${err}")
endif()
message(STATUS "the installed module walked the sample's ${out} subfields")
