# The Debian packages (cpack -G DEB in the build folder), one per install component, of what
# `cmake --install` puts under /usr:
#   libruduzu1      (library)      the host library, the kernel, the EPS module and its siblings
#   libruduzu-dev   (development)  the headers, the CMake package, ruduzu.pc, libruduzu.so
#   ruduzu          (tool)         the tool, its man page and bash completion
#   python3-ruduzu  (python)       the Python module and its Pillow plugin, when built
# Shared-library dependencies (libtiff, libpng, libwmf, libc ...) come from dpkg-shlibdeps,
# those between our packages from the component graph; what no ELF file tells (Ghostscript,
# which the PostScript sibling runs as a program; the Python interpreter and NumPy) is named.
# cmake/debian/ holds what Debian asks of every package beyond the installed files.
set(RUDUZU_PACKAGE_MAINTAINER
    "Ruduzu maintainers <maintainers@users.noreply.c-seed-193d92c1.example>"
    CACHE STRING "Maintainer of the Debian packages: Name <address>")
if(NOT RUDUZU_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "RUDUZU_PACKAGE_MAINTAINER must read 'Name <address>', not "
                      "'${RUDUZU_PACKAGE_MAINTAINER}'")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruduzu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Ruduzu developers")
set(CPACK_PACKAGE_CONTACT "${RUDUZU_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RUDUZU_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # the build's debug information stays in the build
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(RUDUZU_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE ruduzu)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg-shlibdeps finds our own libraries in the library package's staging tree: the kernel
# with the modules, libruduzu for the tool and the binding (the packages' dependency on
# libruduzu1 comes from the component graph).
set(staged_library
    ${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux/library/usr)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${staged_library}/${RUDUZU_INSTALL_MODULEDIR}
    ${staged_library}/${CMAKE_INSTALL_LIBDIR})

set(CPACK_COMPONENTS_ALL library development tool)
if(TARGET ruduzu_python_shipped)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libruduzu${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS ghostscript)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_RECOMMENDS bubblewrap)
# ldconfig runs through dpkg's trigger (the ldconfig calls CPack writes are taken out again
# after the build, by debian/drop-ldconfig-scripts.cmake).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "EPS files to raster images and back: runtime library
The host library libruduzu identifies EPS files (binary EPS with
PostScript, TIFF and WMF sections; plain PostScript with a hex image),
loads their images and saves 8-bit images as EPS. This package holds
the library, its kernel, the EPS filter module and its sibling
modules for PostScript (through Ghostscript), TIFF and WMF.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libruduzu-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "EPS files to raster images and back: development files
The host library libruduzu identifies EPS files, loads their images
and saves 8-bit images as EPS. This package holds the C++ header
<ruduzu/ruduzu.h>, the kernel's headers, the CMake package
(find_package(Ruduzu CONFIG)) and the pkg-config file ruduzu.pc.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ruduzu)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_TOOL_DEPENDS library)
set(CPACK_COMPONENT_TOOL_DESCRIPTION
    "EPS files to raster images and back: command-line tool
The ruduzu tool identifies EPS files (binary EPS with PostScript, TIFF
and WMF sections; plain PostScript with a hex image), loads their
images into raster files, one file or a folder at a time, and saves
raster images as EPS.")

if(TARGET ruduzu_python_shipped)
  # The binding is built for this interpreter's version only; NumPy arrays are its results.
  set(python_version ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
  math(EXPR python_next ${Python3_VERSION_MINOR}+1)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-ruduzu)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_COMPONENT_PYTHON_DEPENDS library)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${python_version}~), python3 (<< ${Python3_VERSION_MAJOR}.${python_next}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS python3-pil)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
      "EPS files to raster images and back: Python module
The Python module ruduzu identifies EPS files, loads their images as
NumPy arrays and saves arrays as EPS, from paths, bytes and binary file
objects. Its Pillow plugin (ruduzu.pillow) opens EPS files in Pillow.")
endif()

# Debian's files in each package's staging tree (copyright, changelog, man pages compressed),
# before CPack sums and packs it. The changelog's date is the configure time, or
# SOURCE_DATE_EPOCH where that is set. CPACK_RUDUZU_* reach the scripts through CPackConfig.
string(TIMESTAMP RUDUZU_DEBIAN_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP RUDUZU_COPYRIGHT_YEAR "%Y" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in
               ${CMAKE_BINARY_DIR}/package/debian/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
               ${CMAKE_BINARY_DIR}/package/debian/changelog @ONLY)
# Debian's pkg-config looks for an architecture's .pc files in the multiarch folder: the
# package's copy goes there, with its prefix three folders up.
set(RUDUZU_PC_TO_PREFIX ../../..)
configure_file(${CMAKE_CURRENT_LIST_DIR}/ruduzu.pc.in ${CMAKE_BINARY_DIR}/package/debian/ruduzu.pc
               @ONLY)
set(CPACK_RUDUZU_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(CPACK_RUDUZU_MULTIARCH_PKGCONFIG_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig)
endif()
set(CPACK_RUDUZU_DEBIAN_FILES ${CMAKE_BINARY_DIR}/package/debian)
set(CPACK_RUDUZU_DEBIAN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/debian)
set(CPACK_RUDUZU_DEBIAN_PACKAGES)
foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${component} upper)
  list(APPEND CPACK_RUDUZU_DEBIAN_PACKAGES "${component}=${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
endforeach()
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/add-debian-files.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/drop-ldconfig-scripts.cmake)
include(CPack)
