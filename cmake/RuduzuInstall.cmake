# What `cmake --install` puts under the prefix, and the packages made from it:
#   bin/ruduzu                         the tool
#   LIBDIR/libruduzu.so*               the host library (public API: include/ruduzu/ruduzu.h)
#   LIBDIR/ruduzu/                     the kernel, the EPS module and its siblings (the kernel
#                                      loads modules from its own folder), the WMF player
#   LIBDIR/cmake/Ruduzu/               the CMake package (find_package(Ruduzu CONFIG))
#   LIBDIR/pkgconfig/ruduzu.pc         the pkg-config file
#   RUDUZU_INSTALL_PYTHONDIR/ruduzu/   the Python package, when it is built
# Every RUNPATH is relative ($ORIGIN), so the tree works wherever the prefix is.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(RUDUZU_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/ruduzu)
set(RUDUZU_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ruduzu)

# $ORIGIN-relative path from an installed folder to another.
function(ruduzu_origin_path out from to)
  file(RELATIVE_PATH relative /${from} /${to})
  if(relative STREQUAL "")
    set(${out} "$ORIGIN" PARENT_SCOPE)
  else()
    set(${out} "$ORIGIN/${relative}" PARENT_SCOPE)
  endif()
endfunction()

ruduzu_origin_path(tool_to_modules ${CMAKE_INSTALL_BINDIR} ${RUDUZU_INSTALL_MODULEDIR})
ruduzu_origin_path(library_to_modules ${CMAKE_INSTALL_LIBDIR} ${RUDUZU_INSTALL_MODULEDIR})
# The shipped binaries carry their install RUNPATH in the build tree too, where $ORIGIN holds
# them all: CMake would otherwise pad each build RUNPATH for its rewrite at install, and the
# loader takes the padding's empty entries for the current folder (a library planted there
# would be loaded).
set_target_properties(ruduzu PROPERTIES INSTALL_RPATH "${tool_to_modules}:$ORIGIN")
set_target_properties(ruduzu_library PROPERTIES INSTALL_RPATH "${library_to_modules}:$ORIGIN")
set_target_properties(Zazuze PROPERTIES INSTALL_RPATH "$ORIGIN")
foreach(shipped ruduzu ruduzu_library Zazuze Ruduzu Ruzivo Vuzari Ravodu ruduzu_images)
  if(TARGET ${shipped})
    set_target_properties(${shipped} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
  endif()
endforeach()

install(TARGETS ruduzu EXPORT RuduzuToolTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT tool)
install(TARGETS ruduzu_library EXPORT RuduzuTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/host/include/ruduzu/ruduzu.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ruduzu COMPONENT development)

# The kernel, exported as Ruduzu::kernel for hosts that speak the toolkit's records
# themselves (headers in include/ruduzu/kernel).
set_target_properties(Zazuze PROPERTIES EXPORT_NAME kernel)
install(TARGETS Zazuze EXPORT RuduzuTargets LIBRARY DESTINATION ${RUDUZU_INSTALL_MODULEDIR}
        COMPONENT library)
set(kernel_headers filter_entry.h host_records.h host_status.h windows_api.h zazuze.h)
list(TRANSFORM kernel_headers PREPEND ${PROJECT_SOURCE_DIR}/api/include/)
install(FILES ${kernel_headers}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ruduzu/kernel COMPONENT development)
foreach(module Ruduzu Ruzivo Vuzari Ravodu ruduzu_images)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${RUDUZU_INSTALL_MODULEDIR}
            COMPONENT library)
  endif()
endforeach()
if(TARGET ravodu_play)
  install(TARGETS ravodu_play RUNTIME DESTINATION ${RUDUZU_INSTALL_MODULEDIR}
          COMPONENT library)
endif()

# The Python package. The default suits the Debian package (/usr/lib/python3/dist-packages);
# for another prefix put PREFIX/RUDUZU_INSTALL_PYTHONDIR on PYTHONPATH.
set(RUDUZU_INSTALL_PYTHONDIR lib/python3/dist-packages CACHE STRING
    "Where the Python package goes, relative to the prefix")
if(TARGET ruduzu_python_shipped)
  ruduzu_origin_path(python_to_library ${RUDUZU_INSTALL_PYTHONDIR}/ruduzu ${CMAKE_INSTALL_LIBDIR})
  # In the build tree the shipped copy sits at its installed folder below python-shipped/, so
  # that its RUNPATH leads nowhere outside the build tree.
  set_target_properties(ruduzu_python_shipped PROPERTIES INSTALL_RPATH "${python_to_library}"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python-shipped/${RUDUZU_INSTALL_PYTHONDIR}/ruduzu)
  install(TARGETS ruduzu_python_shipped LIBRARY DESTINATION ${RUDUZU_INSTALL_PYTHONDIR}/ruduzu
          COMPONENT python)
  list(TRANSFORM RUDUZU_PYTHON_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/python/
       OUTPUT_VARIABLE python_sources)
  install(FILES ${python_sources} DESTINATION ${RUDUZU_INSTALL_PYTHONDIR}/ruduzu
          COMPONENT python)
endif()

install(EXPORT RuduzuTargets NAMESPACE Ruduzu:: DESTINATION ${RUDUZU_INSTALL_CMAKEDIR}
        COMPONENT development)
# The tool's target comes with the tool (its package), so the development files need only the
# library's.
install(EXPORT RuduzuToolTargets NAMESPACE Ruduzu:: DESTINATION ${RUDUZU_INSTALL_CMAKEDIR}
        COMPONENT tool)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/RuduzuConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/RuduzuConfig.cmake
  INSTALL_DESTINATION ${RUDUZU_INSTALL_CMAKEDIR}
  PATH_VARS RUDUZU_INSTALL_MODULEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/RuduzuConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/RuduzuConfig.cmake
        ${CMAKE_BINARY_DIR}/package/RuduzuConfigVersion.cmake
        DESTINATION ${RUDUZU_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: the prefix found from the file's own folder, so a moved tree answers right.
file(RELATIVE_PATH RUDUZU_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" RUDUZU_PC_TO_PREFIX "${RUDUZU_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/ruduzu.pc.in ${CMAKE_BINARY_DIR}/package/ruduzu.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/ruduzu.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

include(${CMAKE_CURRENT_LIST_DIR}/RuduzuPackage.cmake)

# At every test run: the install into a temporary prefix, the example built against it both
# ways, the installed tool and Python package run with no environment (scripts/test.sh also
# runs the pip build and the Debian package). Sanitizer and fuzz builds link runtimes an
# outside program does not have.
if(RUDUZU_BUILD_TESTS AND NOT RUDUZU_SANITIZE AND NOT RUDUZU_BUILD_FUZZ)
  add_test(NAME installed_package
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-package.sh --quick)
  set_tests_properties(installed_package PROPERTIES ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR}")
endif()
