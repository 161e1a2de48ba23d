# The Windows zip (cpack -G ZIP): one folder holding the two programs, SDL2.dll, the driver
# file and palettes beside them (the current folder is searched first, and a double-clicked
# program starts in its own folder), the README and the licences of what is linked in.
if(NOT TARGET zintavor OR NOT TARGET zintavor-headless)
  message(FATAL_ERROR "the Windows zip needs both programs (ZIN_SDL=ON)")
endif()
install(TARGETS zintavor zintavor-headless RUNTIME DESTINATION .)
find_package(SDL2 REQUIRED)  # its imported target is local to the window's folder
install(IMPORTED_RUNTIME_ARTIFACTS SDL2::SDL2 RUNTIME DESTINATION .)
install(FILES ${ZIN_DATA_FILES} DESTINATION .)
# The README for Windows users: plain text with Windows' line ends, read in Notepad.
configure_file(${PROJECT_SOURCE_DIR}/dist/README-windows.txt.in
               ${CMAKE_BINARY_DIR}/windows/README.txt.lf @ONLY)
file(READ ${CMAKE_BINARY_DIR}/windows/README.txt.lf zin_readme)
string(REPLACE "\n" "\r\n" zin_readme "${zin_readme}")
file(WRITE ${CMAKE_BINARY_DIR}/windows/README.txt.crlf "${zin_readme}")
configure_file(${CMAKE_BINARY_DIR}/windows/README.txt.crlf ${CMAKE_BINARY_DIR}/windows/README.txt
               COPYONLY)
install(FILES ${CMAKE_BINARY_DIR}/windows/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright DESTINATION licences RENAME zintavor.txt)

# Licences: SDL2 and libpng from their source packages, zlib, the mingw-w64 runtime and the
# GCC runtime libraries linked statically, and the console fonts built into the program.
set(zin_licences
  SDL2.txt=${ZIN_WINDOWS_DEPS}/share/licenses/libsdl2.copyright
  libpng.txt=${ZIN_WINDOWS_DEPS}/share/licenses/libpng1.6.copyright
  highway.txt=${ZIN_WINDOWS_DEPS}/share/licenses/highway.copyright
  zlib.txt=/usr/share/doc/libz-mingw-w64-dev/copyright
  mingw-w64-runtime.txt=/usr/share/doc/mingw-w64-x86-64-dev/copyright
  gcc-runtime.txt=/usr/share/doc/gcc-mingw-w64-base/copyright
  console-fonts-console-data.txt=/usr/share/doc/console-data/copyright
  console-fonts-console-setup.txt=/usr/share/doc/console-setup-linux/copyright)
foreach(entry ${zin_licences})
  string(REGEX REPLACE "=.*" "" name "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "licence file missing for the Windows zip: ${file}")
  endif()
  install(FILES "${file}" DESTINATION licences RENAME "${name}")
endforeach()

# The installer (cpack -G NSIS, Debian's nsis package): zintavor-VERSION-setup.exe installs
# the zip's folder into Program Files\Zintavor, with a Start menu entry for the window and an
# uninstaller listed among the installed programs. Silent: setup.exe /S /D=FOLDER, and
# Uninstall.exe /S.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME zintavor)
set(CPACK_PACKAGE_VENDOR "the Zintavor developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zintavor, an interactive 256-colour fractal explorer")
set(CPACK_PACKAGE_FILE_NAME "zintavor-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Zintavor)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Zintavor)
set(CPACK_PACKAGE_EXECUTABLES zintavor Zintavor)
# A 64-bit installer for 64-bit programs, into the 64-bit Program Files; it runs where the
# programs do (wine64 alone, no 32-bit wine).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Zintavor)
set(CPACK_NSIS_DISPLAY_NAME Zintavor)
set(CPACK_NSIS_INSTALLED_ICON_NAME zintavor.exe)
set(CPACK_NSIS_MUI_ICON ${ZIN_WINDOWS_ICON})
set(CPACK_NSIS_MUI_UNIICON ${ZIN_WINDOWS_ICON})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# CPack's uninstaller removes the program's registry key but keeps the vendor's key above it;
# nothing reads the program's key after this point.
# (Written into CPackConfig.cmake as a quoted string: its quotes and backslashes escaped.)
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  DeleteRegKey SHCTX \"Software\\the Zintavor developers\\Zintavor\"
  DeleteRegKey /ifempty SHCTX \"Software\\the Zintavor developers\"]=])
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# Per generator: the zip's folder, the installer's name.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/windows_cpack.cmake)
include(CPack)
