# The Debian package (cpack -G DEB in the build folder): everything `cmake --install` puts
# under /usr. The shared-library dependencies (libtiff, libpng, libwmf, libstdc++ ...) come
# from dpkg-shlibdeps; Ghostscript, which the PostScript sibling runs as a program, is named.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruduzu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Ruduzu developers")
set(CPACK_PACKAGE_CONTACT "The Ruduzu developers <ruduzu@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "EPS files to raster images and back: tool, host library and Python module")
set(CPACK_PACKAGE_DESCRIPTION
    "Identifies EPS files (binary EPS with PostScript, TIFF and WMF sections; plain PostScript \
with a hex image), loads their images and saves 8-bit images as EPS. Holds the ruduzu tool, \
the host library with its C++ header, CMake package and pkg-config file, and, when built, \
the Python module with its Pillow plugin.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)  # the build's debug information stays in the build
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The kernel sits with the modules; dpkg-shlibdeps finds it there, inside the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux/usr/${RUDUZU_INSTALL_MODULEDIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ghostscript")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bubblewrap, python3-numpy, python3-pil")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
