#!/usr/bin/env bash
# Builds Archivon for s390x (big-endian) with Debian's cross compiler and runs its tests under
# qemu-s390x, so that every stored structure is proved to read and write the same on both byte
# orders. Usage: bash scripts/test-s390x.sh [build-dir] (default build-s390x). Installs what is
# missing; needs root (or sudo) for that and for registering the emulator with binfmt_misc.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-s390x}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

bash scripts/install-deps.sh
# The s390x architecture is known to apt before its lists are read, so that one update serves
# both the cross tools and the s390x packages below.
if ! dpkg --print-foreign-architectures | grep -qx s390x; then
  $SUDO dpkg --add-architecture s390x
fi
need=()
command -v s390x-linux-gnu-g++ >/dev/null || need+=(g++-s390x-linux-gnu)
command -v qemu-s390x >/dev/null || need+=(qemu-user)
updated=0
if ((${#need[@]})); then
  $SUDO apt-get update -qq || true
  updated=1
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# The s390x libraries come from Debian's s390x packages, unpacked into a sysroot of the build
# rather than installed through multiarch: the host's libraries may carry security updates that
# the s390x archive does not (bookworm's security archive has no s390x), and multiarch insists on
# equal versions of both.
sysroot=$PWD/$dir/sysroot
packages=(libsqlite3-dev libsqlite3-0 libsodium-dev libsodium23 zlib1g-dev zlib1g liblua5.4-dev liblua5.4-0 libgtest-dev
          libgmock-dev libc-bin)  # libc-bin: the C library's locale data in s390x byte order
if [ ! -f "$sysroot/.complete" ]; then
  ((updated)) || $SUDO apt-get update -qq || true
  rm -rf "$sysroot" "$dir/debs"
  mkdir -p "$sysroot" "$dir/debs"
  (cd "$dir/debs" && apt-get download "${packages[@]/%/:s390x}")
  for deb in "$dir"/debs/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
  # One library directory (as on a merged-/usr system), and links relative to it.
  lib=$sysroot/usr/lib/s390x-linux-gnu
  if [ -d "$sysroot/lib/s390x-linux-gnu" ]; then
    mv "$sysroot"/lib/s390x-linux-gnu/* "$lib"/
    rm -rf "${sysroot:?}/lib"
  fi
  find "$lib" -type l -lname '/*' | while read -r link; do
    ln -sfn "$(basename "$(readlink "$link")")" "$link"
  done
  touch "$sysroot/.complete"
fi

# Tests start other programs (vtool, vserver, add-in tasks); the kernel hands those s390x
# programs to the emulator once it is registered with binfmt_misc.
binfmt=/proc/sys/fs/binfmt_misc
registered() { grep -qs '^interpreter .*qemu-s390x' "$binfmt"/*; }
if [ ! -e "$binfmt/register" ]; then
  $SUDO mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
fi
if [ -e "$binfmt/register" ] && ! registered; then
  magic='\x7fELF\x02\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x16'
  mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff'
  echo ":archivon-s390x:M::$magic:$mask:$(command -v qemu-s390x):" |
    $SUDO tee "$binfmt/register" >/dev/null || true
fi
registered || echo "qemu-s390x is not registered with binfmt_misc: tests that start other programs fail" >&2

# A unity build unless ARCHIVON_UNITY=OFF (cmake/Unity.cmake).
cmake -S . -B "$dir" -G Ninja -DARCHIVON_WERROR=ON -DARCHIVON_UNITY="${ARCHIVON_UNITY:-ON}" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake -DARCHIVON_S390X_SYSROOT="$sysroot" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" >/dev/null
bash scripts/build-tree.sh "$dir" "$jobs"
# Tests run through CTest's emulator get this environment from the toolchain file; the others
# (scripts that start the s390x programs) inherit it from here.
export QEMU_LD_PREFIX=/usr/s390x-linux-gnu LOCPATH=$sysroot/usr/lib/locale
(cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)

# A database written on one byte order must read the same on the other: the native build (made
# first by scripts/test.sh) writes one, the emulated build reads it and writes its own, and the
# native build reads that.
native=${ARCHIVON_NATIVE_BUILD:-build}/vantra/vantra_tests
if [ -x "$native" ]; then
  exchange=$PWD/$dir/byte-order-exchange
  rm -rf "$exchange"
  exchange_run() {  # exchange_run <test program and the emulator before it, if any>
    ARCHIVON_BYTE_ORDER_DIR=$exchange ARCHIVON_TEST_TMP=$PWD/$dir/testtmp "$@" \
      --gtest_filter='ByteOrderExchange.*' --gtest_brief=1
  }
  exchange_run env -u LOCPATH "$native"  # the host's own locale data
  exchange_run qemu-s390x "$dir/vantra/vantra_tests"
  exchange_run env -u LOCPATH "$native"
  [ -f "$exchange/little/orders.txt" ] && [ -f "$exchange/big/orders.txt" ]
else
  echo "No native build at $native: the byte-order exchange was not run." >&2
fi
echo "All s390x tests passed."
