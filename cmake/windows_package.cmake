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
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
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

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zintavor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "zintavor-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
