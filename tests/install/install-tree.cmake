# Builds the project afresh from its source tree and installs it into a
# scratch prefix, then checks the installed layout. Nothing is written into
# the source tree: the build directory and the prefix lie under WORK_DIR.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DVERSION=... -DGENERATOR=...
#         [-DMAKE_PROGRAM=...] [-DC_COMPILER=...] [-DCXX_COMPILER=...]
#         -P install-tree.cmake

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(build "${WORK_DIR}/build")
set(prefix "${WORK_DIR}/prefix")

set(configure ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
  -DCMAKE_BUILD_TYPE=Release -DVANTARO_TESTS=OFF -DVANTARO_PYTHON=OFF)
if(MAKE_PROGRAM)
  list(APPEND configure "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
foreach(lang C CXX)
  if(${lang}_COMPILER)
    list(APPEND configure "-DCMAKE_${lang}_COMPILER=${${lang}_COMPILER}")
  endif()
endforeach()

cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
if(jobs GREATER 4)
  set(jobs 4)
endif()

run(${configure})
# Only what is installed; the examples, benchmark and fuzz targets are the
# build's business, not the installation's. (The Python module's installation
# has a test of its own, python.install.)
run(${CMAKE_COMMAND} --build "${build}" --target f123 vantaro --parallel ${jobs})
run(${CMAKE_COMMAND} --install "${build}" --prefix "${prefix}")

# The installed layout. The library directory is the one GNUInstallDirs chose.
file(GLOB_RECURSE archives RELATIVE "${prefix}" "${prefix}/*/libf123.a")
list(LENGTH archives n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one installed libf123.a, found: ${archives}")
endif()
get_filename_component(libdir "${archives}" DIRECTORY)
foreach(f
    bin/vantaro
    ${libdir}/libf123.a
    include/vantaro/f123.h
    include/vantaro/stc123.h
    include/vantaro/gvd123.h
    ${libdir}/cmake/vantaro/vantaroConfig.cmake
    ${libdir}/cmake/vantaro/vantaroConfigVersion.cmake
    ${libdir}/cmake/vantaro/vantaroTargets.cmake
    ${libdir}/pkgconfig/vantaro.pc
    share/man/man1/vantaro.1
    share/man/man3/f123.3
    share/doc/vantaro/examples/ddfwalk.c
    share/doc/vantaro/examples/ddfmake.c)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The library's internal headers stay out of the installation.
file(GLOB_RECURSE headers RELATIVE "${prefix}" "${prefix}/include/*")
list(SORT headers)
if(NOT headers STREQUAL "include/vantaro/f123.h;include/vantaro/gvd123.h;include/vantaro/stc123.h")
  message(FATAL_ERROR "installed headers: ${headers}")
endif()
file(WRITE "${WORK_DIR}/libdir.txt" "${libdir}")
message(STATUS "installed into ${prefix} (library directory ${libdir})")
