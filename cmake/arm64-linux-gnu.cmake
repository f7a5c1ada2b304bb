# Cross build for Linux on arm64 with Debian's cross toolchain
# (crossbuild-essential-arm64); the program and the tests run under
# qemu-user's qemu-aarch64, which needs no binfmt registration.
#
# GOODENOUGH_ARM64_SYSROOT names the private sysroot of Debian's arm64
# libraries (scripts/arm64-sysroot) for the full build; without it only the
# cross toolchain's own C and C++ libraries are there, which is what the
# frames-only build (GOODENOUGH_FRAMES_ONLY) needs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Debian's name for the architecture, for the package.
set(GOODENOUGH_DEB_ARCH arm64)

# The try_compile projects CMake makes read this file again without the
# project's cache: they get the sysroot from the environment.
if(GOODENOUGH_ARM64_SYSROOT)
  set(ENV{GOODENOUGH_ARM64_SYSROOT} "${GOODENOUGH_ARM64_SYSROOT}")
elseif(DEFINED ENV{GOODENOUGH_ARM64_SYSROOT})
  set(GOODENOUGH_ARM64_SYSROOT "$ENV{GOODENOUGH_ARM64_SYSROOT}")
endif()

find_program(GE_QEMU_AARCH64 qemu-aarch64)
if(NOT GE_QEMU_AARCH64)
  set(GE_QEMU_AARCH64 qemu-aarch64)
endif()

if(GOODENOUGH_ARM64_SYSROOT)
  set(CMAKE_SYSROOT "${GOODENOUGH_ARM64_SYSROOT}")
  set(CMAKE_FIND_ROOT_PATH "${GOODENOUGH_ARM64_SYSROOT}")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${GE_QEMU_AARCH64};-L;${GOODENOUGH_ARM64_SYSROOT}")
  # pkg-config reads the arm64 .pc files only, and prefixes their paths.
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${GOODENOUGH_ARM64_SYSROOT}")
  set(ENV{PKG_CONFIG_LIBDIR}
      "${GOODENOUGH_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${GOODENOUGH_ARM64_SYSROOT}/usr/share/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
  # The libraries' own dependencies are found in the sysroot at link time.
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT
        "-Wl,-rpath-link,${GOODENOUGH_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
  endforeach()
else()
  set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${GE_QEMU_AARCH64};-L;/usr/aarch64-linux-gnu")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
