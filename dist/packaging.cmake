# The Debian package: cpack -G DEB in the build folder gives zintavor_<version>_<arch>.deb,
# its dependencies found by dpkg-shlibdeps from the programs' libraries.
set(CPACK_PACKAGE_NAME zintavor)
set(CPACK_PACKAGE_VENDOR "the Zintavor developers")
set(CPACK_PACKAGE_CONTACT "the Zintavor developers" CACHE STRING "Maintainer of the package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive 256-colour fractal explorer")
set(CPACK_PACKAGE_DESCRIPTION
    "A faithful re-creation of a DOS-era fractal explorer: a text-mode setup screen, an\
 adaptive block renderer and an XOR zoom box, in an SDL window shown at 4:3 like the PC's\
 screen. zintavor-headless runs the same program from a script, without a window.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
