# Cross build for 64-bit Windows with mingw-w64, the form whose tests run under a 64-bit wine where
# the machine runs no 32-bit programs. The posix thread flavour of the compiler is the one whose C++
# library has std::thread, std::mutex and std::condition_variable.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
#         -DARCHIVON_WINDOWS_DEPS=<prefix made by scripts/windows-deps.sh>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Look for libraries and headers only in the cross compiler's tree and in the prefix of the
# dependencies built for Windows, never in the build machine's own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARCHIVON_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${ARCHIVON_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(ARCHIVON_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${ARCHIVON_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
