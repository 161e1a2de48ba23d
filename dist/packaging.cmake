# The Debian package: cpack -G DEB in the build folder gives zintavor_<version>_<arch>.deb,
# its dependencies found by dpkg-shlibdeps from the programs' libraries. The maintainer and
# revision are the cache variables ZIN_DEB_MAINTAINER and ZIN_DEB_RELEASE (dist/CMakeLists.txt).
set(CPACK_PACKAGE_NAME zintavor)
set(CPACK_PACKAGE_VENDOR "the Zintavor developers")
set(CPACK_PACKAGE_CONTACT "${ZIN_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZIN_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZIN_DEB_RELEASE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive 256-colour fractal explorer")
# Lines of at most 80 columns, as the extended description is shown.
set(CPACK_PACKAGE_DESCRIPTION [=[
A faithful re-creation of a DOS-era fractal explorer: a text-mode setup
screen, an adaptive block renderer and an XOR zoom box, in an SDL window
shown at 4:3 like the PC's screen. It draws the original's pictures pixel
for pixel.
zintavor-headless runs the same program from a script, without a window.]=])
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Stripped as Debian's dh_strip does, dropping the compiler's .comment and .note sections too.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip.cmake)
set(CPACK_ZIN_STRIP "${CMAKE_STRIP}")
include(CPack)
