# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads
# flavour, which std::thread needs). The libraries come from the prefix that
# scripts/windows-deps builds (GE_WINDOWS_PREFIX); nothing of the host's
# /usr is looked at.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ge_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ge_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ge_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${ge_mingw}-windres)
set(CMAKE_AR ${ge_mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ge_mingw}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${ge_mingw}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${ge_mingw}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${ge_mingw}-strip CACHE FILEPATH "")

if(NOT GE_WINDOWS_PREFIX AND DEFINED ENV{GE_WINDOWS_PREFIX})
  set(GE_WINDOWS_PREFIX "$ENV{GE_WINDOWS_PREFIX}")
endif()
set(GE_WINDOWS_PREFIX "${GE_WINDOWS_PREFIX}" CACHE PATH "The mingw-w64 builds of the dependencies (scripts/windows-deps)")
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GE_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${ge_mingw} ${GE_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's .pc files only, never the host's.
if(GE_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${GE_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# The C and C++ runtimes go into the executable and the DLLs, so the package
# ships no libstdc++/libgcc/winpthread DLLs of the compiler's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
