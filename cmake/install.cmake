# Installation: the vantaro program, the static library f123 with its three
# public headers, a CMake package (find_package(vantaro) gives vantaro::f123),
# a pkg-config file (vantaro.pc) and the manual pages. Included by the top
# CMakeLists.txt.
#
# Layout under the prefix (GNUInstallDirs):
#   bin/vantaro
#   lib/libf123.a
#   include/vantaro/{f123,stc123,gvd123}.h   consumers write #include "f123.h"
#   lib/cmake/vantaro/                         the CMake package
#   lib/pkgconfig/vantaro.pc
#   share/man/man1/vantaro.1, share/man/man3/f123.3
#   share/doc/vantaro/examples/ddfwalk.c, ddfmake.c
#
# The headers go into a directory of their own because their short names
# (f123.h, stc123.h) should not sit beside every other header of the system.
# Both the CMake package and vantaro.pc are relocatable: they find the prefix
# from their own place, so `cmake --install build --prefix DIR` (or a DESTDIR
# staging area) gives files that work where they land.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VANTARO_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/vantaro")
set(VANTARO_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/vantaro")
set(VANTARO_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# The same name in a build that takes this tree in with add_subdirectory.
add_library(vantaro::f123 ALIAS f123)
add_executable(vantaro::vantaro ALIAS vantaro)

target_include_directories(f123 PUBLIC $<INSTALL_INTERFACE:${VANTARO_INSTALL_INCLUDEDIR}>)

# The library is C++ inside; a program linked by the C compiler needs the C++
# runtime as well. These are the libraries the C++ compiler links by itself
# and the C compiler does not (stdc++ and m with GCC).
set(VANTARO_CXX_RUNTIME_LIBS "")
foreach(lib IN LISTS CMAKE_CXX_IMPLICIT_LINK_LIBRARIES)
  if(NOT lib IN_LIST CMAKE_C_IMPLICIT_LINK_LIBRARIES AND NOT lib IN_LIST VANTARO_CXX_RUNTIME_LIBS)
    list(APPEND VANTARO_CXX_RUNTIME_LIBS ${lib})
  endif()
endforeach()

install(TARGETS f123 vantaro
  EXPORT vantaroTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${VANTARO_INSTALL_INCLUDEDIR})

install(FILES
    ${PROJECT_SOURCE_DIR}/include/f123.h
    ${PROJECT_SOURCE_DIR}/include/stc123.h
    ${PROJECT_SOURCE_DIR}/include/gvd123.h
  DESTINATION ${VANTARO_INSTALL_INCLUDEDIR})

# ---- CMake package -------------------------------------------------------
install(EXPORT vantaroTargets
  NAMESPACE vantaro::
  FILE vantaroTargets.cmake
  DESTINATION ${VANTARO_INSTALL_CMAKEDIR})

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/vantaroConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vantaroConfig.cmake
  INSTALL_DESTINATION ${VANTARO_INSTALL_CMAKEDIR}
  PATH_VARS VANTARO_INSTALL_INCLUDEDIR)

# Before 1.0 a minor release may change the interface; later, the major one.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(VANTARO_COMPATIBILITY SameMinorVersion)
else()
  set(VANTARO_COMPATIBILITY SameMajorVersion)
endif()
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/vantaroConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY ${VANTARO_COMPATIBILITY})

install(FILES
    ${PROJECT_BINARY_DIR}/vantaroConfig.cmake
    ${PROJECT_BINARY_DIR}/vantaroConfigVersion.cmake
  DESTINATION ${VANTARO_INSTALL_CMAKEDIR})

# ---- pkg-config ----------------------------------------------------------
# The prefix is found from the .pc file's own directory (${pcfiledir}).
set(VANTARO_PC_LIBS "")
foreach(lib IN LISTS VANTARO_CXX_RUNTIME_LIBS)
  string(APPEND VANTARO_PC_LIBS " -l${lib}")
endforeach()
if(IS_ABSOLUTE "${VANTARO_INSTALL_PKGCONFIGDIR}")
  set(VANTARO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH VANTARO_PC_PREFIX_REL
    "/prefix/${VANTARO_INSTALL_PKGCONFIGDIR}" "/prefix")
  string(REGEX REPLACE "/$" "" VANTARO_PC_PREFIX_REL "${VANTARO_PC_PREFIX_REL}")
  set(VANTARO_PC_PREFIX "\${pcfiledir}/${VANTARO_PC_PREFIX_REL}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VANTARO_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VANTARO_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vantaro.pc.in ${PROJECT_BINARY_DIR}/vantaro.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vantaro.pc DESTINATION ${VANTARO_INSTALL_PKGCONFIGDIR})

# ---- Manual pages and the example ------------------------------------------
install(FILES ${PROJECT_SOURCE_DIR}/man/vantaro.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/f123.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
install(FILES ${PROJECT_SOURCE_DIR}/examples/ddfwalk.c ${PROJECT_SOURCE_DIR}/examples/ddfmake.c
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples OPTIONAL)

# ---- Tests of the packaging ------------------------------------------------
if(VANTARO_TESTS AND EXISTS ${PROJECT_SOURCE_DIR}/tests/install/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/install ${PROJECT_BINARY_DIR}/tests-install)
endif()
