# Cross build for s390x, the big-endian host: Debian's cross compiler (g++-s390x-linux-gnu) with
# its C library under /usr/s390x-linux-gnu, and SQLite, libsodium, zlib and GoogleTest from
# Debian's s390x packages unpacked below ARCHIVON_S390X_SYSROOT (scripts/test-s390x.sh does both).
# Tests run under qemu-s390x through CTest's emulator setting.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

if(NOT ARCHIVON_S390X_SYSROOT AND DEFINED ENV{ARCHIVON_S390X_SYSROOT})
  set(ARCHIVON_S390X_SYSROOT $ENV{ARCHIVON_S390X_SYSROOT})
endif()
if(NOT ARCHIVON_S390X_SYSROOT)
  message(FATAL_ERROR "Set ARCHIVON_S390X_SYSROOT to the unpacked s390x packages "
                      "(scripts/test-s390x.sh makes it)")
endif()
# try_compile projects see the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARCHIVON_S390X_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu ${ARCHIVON_S390X_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The cross linker follows the libraries' own dependencies (libz.so.1 of libvantra) only here.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${ARCHIVON_S390X_SYSROOT}/usr/lib/s390x-linux-gnu")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")

# pkg-config answers for the s390x packages only.
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR}
    "${ARCHIVON_S390X_SYSROOT}/usr/lib/s390x-linux-gnu/pkgconfig:${ARCHIVON_S390X_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${ARCHIVON_S390X_SYSROOT}")

# Tests run under the emulator, which finds the s390x C library under QEMU_LD_PREFIX. Programs
# that the tests start inherit the environment and run through the binfmt registration. The C
# library reads its locale data (C.UTF-8, which holds the Unicode case tables) from the s390x
# package, as the host's files are in the host's byte order.
set(CMAKE_CROSSCOMPILING_EMULATOR env QEMU_LD_PREFIX=/usr/s390x-linux-gnu
    LOCPATH=${ARCHIVON_S390X_SYSROOT}/usr/lib/locale qemu-s390x)
