# Cross-building for arm64 with Debian's cross toolchain (crossbuild-essential-arm64) and the
# arm64 -dev packages installed beside the machine's own (make package ARCH=arm64, make test-arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The Debian architecture the package is for.
set(KORVANE_DEBIAN_ARCH arm64)

# pkg-config reads the arm64 libraries' files, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The tests run under qemu-user; without binfmt the kernel cannot start an arm64 program itself.
find_program(KORVANE_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(KORVANE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANE_QEMU_AARCH64})
endif()
