# Cross build for 64-bit Arm Linux with Debian's cross compiler and the arm64 multiarch
# libraries (dpkg --add-architecture arm64; libpng-dev:arm64 and the like).
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Tests run under qemu-aarch64 (Debian qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch puts the arm64 packages under the host's own /usr (lib/aarch64-linux-gnu), so
# the host prefix is searched, with this architecture's library folder, and never the
# host's x86-64 one; programs (code generators and the like) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# qemu's own default library prefix is the cross sysroot /usr/aarch64-linux-gnu, where
# pthread_create never returns under qemu 7.2; the multiarch arm64 glibc under / works.
find_program(ZIN_QEMU_AARCH64 qemu-aarch64)
if(ZIN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZIN_QEMU_AARCH64} -L /)
endif()
