# The Debian package: `cmake --build build --target package` writes
# quelltar_VERSION_amd64.deb into the build folder, for
# `apt install ./build/quelltar_*.deb`. It holds what `cmake --install`
# puts under /usr, the README and a copyright file; its manual pages and
# changelog are compressed as Debian keeps them.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelltar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "quelltar developers <quelltar@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terrain elevation data into height fields for POV-Ray")
set(CPACK_PACKAGE_DESCRIPTION
    "quelltar turns terrain elevation files (USGS DEM text, gzip-compressed
DEMs and SRTM .hgt tiles) into height fields: 24-bit TGA, 16-bit greyscale
PNG or PGM images, and a POV-Ray include that places the terrain in metres.
It converts one tile, stitches two side by side, or places many by their
coordinates, through a dialogue on the console or from a command line.
An example terrain generator and a POV-Ray scene come with it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "povray, gdal-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Debian's changelog of this native package, dated by the configuration.
string(TIMESTAMP QUELLTAR_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
set(QUELLTAR_PACKAGE_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
set(QUELLTAR_PACKAGE_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(QUELLTAR_PACKAGE_MANDIR ${CMAKE_INSTALL_MANDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/compress_for_debian.cmake.in
               ${PROJECT_BINARY_DIR}/packaging/compress_for_debian.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/packaging/compress_for_debian.cmake)

include(CPack)
