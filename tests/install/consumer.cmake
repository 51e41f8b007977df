# Uses the copy that package.install put into WORK_DIR/prefix, one way per
# MODE:
#   find_package    a CMake project (C and C++) finds the package and links
#                   vantaro::f123; its C walker (the installed ddfwalk.c) and
#                   its C++ walker must print the same walk of the sample, and
#                   the installed ddfmake.c writes a module the walker reads
#   find_package_c  the same project with only C enabled (the C linker links)
#   pkg_config      the two walkers compiled and linked by hand with the
#                   flags of `pkg-config --cflags --libs vantaro`
#   program         the installed vantaro browses a copy of the sample
#   example         the build tree's ddfwalk (-DWALK=...) walks the sample
#   cmake -DMODE=... -DSOURCE_DIR=... -DWORK_DIR=... -DVERSION=...
#         [-DGENERATOR=...] [-DMAKE_PROGRAM=...] [-DC_COMPILER=...]
#         [-DCXX_COMPILER=...] [-DPKG_CONFIG=...] -P consumer.cmake

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

set(prefix "${WORK_DIR}/prefix")
set(dir "${WORK_DIR}/${MODE}")
file(REMOVE_RECURSE "${dir}")
file(MAKE_DIRECTORY "${dir}")
# The report of `vantaro` lands beside its input: browse a copy.
file(COPY "${SOURCE_DIR}/samples/TR01LE01.DDF" DESTINATION "${dir}")
set(sample "${dir}/TR01LE01.DDF")
set(walk_c_source "${prefix}/share/doc/vantaro/examples/ddfwalk.c")
set(make_c_source "${prefix}/share/doc/vantaro/examples/ddfmake.c")

# A second fixture: one data record whose text value (1000 bytes) is longer
# than the DDR, so that the walkers' buffers, sized by the DDR, are too small
# for it and the value must be fetched again (get123sfld).
function(pad out n width)
  set(s "${n}")
  string(LENGTH "${s}" l)
  while(l LESS width)
    string(PREPEND s "0")
    math(EXPR l "${l} + 1")
  endwhile()
  set(${out} "${s}" PARENT_SCOPE)
endfunction()

# ddf_record(OUT HEAD TAIL TAG TEXTVAR...): a record with 4-digit entries;
# the texts are passed by variable name because they hold ';'.
function(ddf_record out head tail)
  set(directory "")
  set(area "")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args tag var)
    string(LENGTH "${${var}}" len)
    string(LENGTH "${area}" pos)
    pad(len "${len}" 4)
    pad(pos "${pos}" 4)
    string(APPEND directory "${tag}${len}${pos}")
    string(APPEND area "${${var}}")
  endwhile()
  string(APPEND directory "${FT}")
  string(LENGTH "${directory}" dlen)
  string(LENGTH "${area}" alen)
  math(EXPR base "24 + ${dlen}")
  math(EXPR total "${base} + ${alen}")
  pad(total "${total}" 5)
  pad(base "${base}" 5)
  set(${out} "${total}${head}${base}${tail}${directory}${area}" PARENT_SCOPE)
endfunction()

string(ASCII 30 FT)
string(ASCII 31 UT)
set(ddr_id "0000;&RECORD ID${FT}")
set(ddr_text "1000;&LONG TEXT${UT}VAL${UT}(A)${FT}")
ddf_record(ddr "2L   06" " ! 4404" 0001 ddr_id TEXT ddr_text)
string(REPEAT "x" 1000 long_value)
set(dr_id "1${FT}")
set(dr_text "${long_value}${FT}")
ddf_record(dr " D     " "   4404" 0001 dr_id TEXT dr_text)
set(long_file "${dir}/LONG.DDF")
file(WRITE "${long_file}" "${ddr}${dr}")

function(check_long name text)
  if(NOT text MATCHES "\nTEXT VAL      A        1000 ${long_value}\n-- end of file\n$")
    message(FATAL_ERROR "${name}: unexpected walk of LONG.DDF:\n${text}")
  endif()
endfunction()

# The walk of the sample, as both walkers print it: 3 records, 34 subfields.
function(check_walk name text)
  string(REGEX MATCHALL "\n-- end of record\n" eor "${text}")
  string(REGEX MATCHALL "\n[^-\n][^\n]*" lines "\n${text}")
  list(LENGTH eor n_eor)
  list(LENGTH lines n_lines)
  math(EXPR n_subfields "${n_lines} - 1")
  if(NOT n_eor EQUAL 2 OR NOT n_subfields EQUAL 34
     OR NOT text MATCHES "\nLE01 MODN     A\\(4\\)        4 LE01\n"
     OR NOT text MATCHES "\nSADR [^\n]* B\\(32\\)       4 ffe8ce80 \\(hex\\)\n"
     OR NOT text MATCHES "\n-- end of file\n$")
    message(FATAL_ERROR "${name}: unexpected walk of the sample "
      "(${n_eor} record ends, ${n_subfields} subfields):\n${text}")
  endif()
endfunction()

function(walk_both walker)
  run_in("${dir}" "${walker}" "${sample}")
  check_walk("${walker}" "${RUN_OUTPUT}")
  set(out "${RUN_OUTPUT}")
  run_in("${dir}" "${walker}" "${long_file}")
  check_long("${walker}" "${RUN_OUTPUT}")
  set(WALK_OUTPUT "${out}${RUN_OUTPUT}" PARENT_SCOPE)
endfunction()

function(compare_walks a b)
  walk_both("${a}")
  set(out_a "${WALK_OUTPUT}")
  walk_both("${b}")
  if(NOT WALK_OUTPUT STREQUAL out_a)
    message(FATAL_ERROR "${a} and ${b} disagree:\n${out_a}\n----\n${WALK_OUTPUT}")
  endif()
endfunction()

if(MODE STREQUAL "find_package" OR MODE STREQUAL "find_package_c")
  set(configure ${CMAKE_COMMAND} -S "${CMAKE_CURRENT_LIST_DIR}/consumer" -B "${dir}/build"
    -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DVANTARO_VERSION=${VERSION}"
    "-DWALK_C_SOURCE=${walk_c_source}"
    "-DMAKE_C_SOURCE=${make_c_source}")
  if(MODE STREQUAL "find_package_c")
    list(APPEND configure -DLANGUAGES=C)
  endif()
  if(MAKE_PROGRAM)
    list(APPEND configure "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
  endif()
  foreach(lang C CXX)
    if(${lang}_COMPILER)
      list(APPEND configure "-DCMAKE_${lang}_COMPILER=${${lang}_COMPILER}")
    endif()
  endforeach()
  run(${configure})
  # The package found must be the scratch copy, not one installed elsewhere.
  if(NOT RUN_OUTPUT MATCHES "vantaro ${VERSION} from ${prefix}/")
    message(FATAL_ERROR "the consumer did not find the scratch installation:\n${RUN_OUTPUT}")
  endif()
  run(${CMAKE_COMMAND} --build "${dir}/build")
  if(MODE STREQUAL "find_package")
    compare_walks("${dir}/build/walk_c" "${dir}/build/walk_cxx")
  else()
    if(EXISTS "${dir}/build/walk_cxx")
      message(FATAL_ERROR "a C-only project built the C++ walker")
    endif()
    walk_both("${dir}/build/walk_c")
  endif()
  # The installed maker writes a module that the installed walker reads to
  # its end.
  run_in("${dir}" "${dir}/build/make_c" LE01.DDF)
  run_in("${dir}" "${dir}/build/walk_c" LE01.DDF)
  if(NOT RUN_OUTPUT MATCHES "\nNAME NAME     A          10 MILL CREEK\n" OR NOT RUN_OUTPUT MATCHES "\n-- end of file\n$")
    message(FATAL_ERROR "unexpected walk of the module the installed ddfmake wrote:\n${RUN_OUTPUT}")
  endif()

elseif(MODE STREQUAL "pkg_config")
  if(NOT PKG_CONFIG)
    message("SKIPPED: pkg-config is not installed")
    return()
  endif()
  file(READ "${WORK_DIR}/libdir.txt" libdir)
  set(ENV{PKG_CONFIG_PATH} "${prefix}/${libdir}/pkgconfig")
  run(${PKG_CONFIG} --modversion vantaro)
  string(STRIP "${RUN_OUTPUT}" modversion)
  if(NOT modversion STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config --modversion vantaro gives ${modversion}, not ${VERSION}")
  endif()
  run(${PKG_CONFIG} --cflags vantaro)
  separate_arguments(cflags UNIX_COMMAND "${RUN_OUTPUT}")
  run(${PKG_CONFIG} --libs vantaro)
  separate_arguments(libs UNIX_COMMAND "${RUN_OUTPUT}")
  if(NOT cflags MATCHES "-I${prefix}/")
    message(FATAL_ERROR "pkg-config --cflags does not point into the scratch prefix: ${cflags}")
  endif()
  # The flags are those a Makefile would use: -I, not -isystem, so that a
  # warning in the public headers would fail this build.
  set(warn -Wall -Wextra -Wpedantic -Werror)
  if(NOT C_COMPILER)
    set(C_COMPILER cc)
  endif()
  if(NOT CXX_COMPILER)
    set(CXX_COMPILER c++)
  endif()
  run(${C_COMPILER} -std=c99 ${warn} ${cflags} "${walk_c_source}" -o "${dir}/walk_c" ${libs})
  run(${CXX_COMPILER} -std=c++17 ${warn} ${cflags} "${CMAKE_CURRENT_LIST_DIR}/consumer/walk.cpp"
    -o "${dir}/walk_cxx" ${libs})
  compare_walks("${dir}/walk_c" "${dir}/walk_cxx")

elseif(MODE STREQUAL "program")
  set(vantaro "${prefix}/bin/vantaro")
  run_in("${dir}" "${vantaro}" --version)
  if(NOT RUN_OUTPUT STREQUAL "vantaro ${VERSION}\n")
    message(FATAL_ERROR "vantaro --version printed: ${RUN_OUTPUT}")
  endif()
  run_in("${dir}" "${vantaro}" TR01LE01.DDF)
  if(NOT EXISTS "${dir}/TR01LE01.txt")
    message(FATAL_ERROR "the installed vantaro wrote no report")
  endif()
  file(READ "${dir}/TR01LE01.txt" report)
  if(NOT report MATCHES "\nLE01  MODN     A\\(4\\)        4 LE01\n"
     OR NOT report MATCHES "END OF FILE")
    message(FATAL_ERROR "unexpected report:\n${report}")
  endif()

elseif(MODE STREQUAL "example")
  # The example as the build made it (with the sanitizers, in such a build).
  walk_both("${WALK}")

else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
