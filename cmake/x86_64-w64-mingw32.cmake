# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers.
# The -posix compilers are the ones whose libstdc++ has std::thread and std::mutex; the
# runtime is linked statically so the programs need no compiler DLLs beside them.
# Libraries built for Windows (scripts/lib/windows-deps.sh) are found under ZIN_WINDOWS_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZIN_MINGW_TRIPLE}-windres)

if(NOT ZIN_WINDOWS_DEPS AND DEFINED ENV{ZIN_WINDOWS_DEPS})
  set(ZIN_WINDOWS_DEPS "$ENV{ZIN_WINDOWS_DEPS}")
endif()
set(ZIN_WINDOWS_DEPS "${ZIN_WINDOWS_DEPS}" CACHE PATH "Prefix of the libraries built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIN_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${ZIN_MINGW_TRIPLE})
if(ZIN_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${ZIN_WINDOWS_DEPS}")
endif()
# pkg-config sees only the libraries built for Windows, never the build machine's.
if(ZIN_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${ZIN_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static libgcc, libstdc++ and winpthread; zlib from libz-mingw-w64-dev, static too.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(ZLIB_USE_STATIC_LIBS ON)

# Built programs (test discovery, ctest) run under wine, in a prefix inside the build folder,
# finding SDL2.dll in the libraries' folder (wine shows the build machine's / as Z:).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(ZIN_WINE wine)
  if(ZIN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "env;WINEPATH=Z:${ZIN_WINDOWS_DEPS}/bin;${CMAKE_CURRENT_LIST_DIR}/wine-run;${CMAKE_BINARY_DIR}/wineprefix")
  endif()
endif()
