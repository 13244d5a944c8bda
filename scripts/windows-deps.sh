#!/usr/bin/env bash
# Builds what the Windows build links against, for i686-w64-mingw32 (or the host that
# ARCHIVON_WINDOWS_HOST names: x86_64-w64-mingw32 for the 64-bit form), from Debian's source
# packages: SQLite (its single-file form, made from the source tree), libsodium and GoogleTest.
# zlib comes ready-made from Debian's mingw package. Installs the cross compiler and what the
# source packages need when the machine lacks them.
#
# Usage: scripts/windows-deps.sh <prefix>
# The libraries and headers go below <prefix>; a second run with the same package versions does
# nothing.
set -euo pipefail
prefix=$(realpath -m "${1:?usage: windows-deps.sh <prefix>}")
here=$(cd "$(dirname "$0")" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
host=${ARCHIVON_WINDOWS_HOST:-i686-w64-mingw32}
arch=${host%%-*}
arch=${arch//_/-}  # x86_64 -> x86-64, as Debian's package names spell it

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

# ---- What the machine needs ----
packages=(g++-mingw-w64-$arch-posix gcc-mingw-w64-$arch-posix mingw-w64-$arch-dev libz-mingw-w64-dev
          dpkg-dev tcl make cmake ninja-build xz-utils autoconf automake libtool)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# `apt-get source` needs source entries beside the binary ones; they are added from the machine's
# own binary entries, so the same mirror serves both.
src_list=/etc/apt/sources.list.d/archivon-deb-src.sources
need_update=0
if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
  else
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/archivon-deb-src.list >/dev/null
  fi
  need_update=1
fi
if ((${#missing[@]})) || ((need_update)); then
  $SUDO apt-get update -qq || true
fi
if ((${#missing[@]})); then
  $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The posix thread flavour of the cross compiler gives std::thread and std::mutex.
for tool in gcc g++; do
  command -v "$host-$tool-posix" >/dev/null || { echo "missing $host-$tool-posix" >&2; exit 1; }
done

# ---- Versions: rebuild only when a package version changes ----
version_of() { apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}'; }
stamp="host=$host sqlite3=$(version_of sqlite3) libsodium=$(version_of libsodium) googletest=$(version_of googletest)"
if [ -f "$prefix/.versions" ] && [ "$(cat "$prefix/.versions")" = "$stamp" ]; then
  echo "Windows dependencies are up to date in $prefix"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"

# Fetches and unpacks a source package; prints the unpacked directory.
unpack() {
  (cd "$work" && apt-get source -qq "$1" >/dev/null 2>&1) || { echo "apt-get source $1 failed" >&2; exit 1; }
  find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n1
}

# ---- SQLite: the single-file form is generated natively from the source tree (needs tclsh), then
# compiled for Windows with the options the project relies on (FTS5, threads).
src=$(unpack sqlite3)
(cd "$src" && ./configure -q >/dev/null && make -s sqlite3.c >/dev/null)
$host-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -DSQLITE_DEFAULT_FOREIGN_KEYS=0 \
  -c "$src/sqlite3.c" -o "$work/sqlite3.o"
$host-ar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
cp "$src/sqlite3.h" "$src/sqlite3ext.h" "$prefix/include/"

# ---- libsodium: a static library (callers define SODIUM_STATIC). The source package carries no
# generated configure script; Debian's own build makes it with autoreconf, and so does this one.
src=$(unpack libsodium)
(cd "$src" && autoreconf -fi >/dev/null 2>&1 && CC=$host-gcc-posix ./configure -q --host=$host --prefix="$prefix" --disable-shared \
   --enable-static --disable-dependency-tracking >/dev/null && make -s -j"$jobs" >/dev/null &&
   make -s install >/dev/null)

# ---- GoogleTest with GoogleMock, static.
src=$(unpack googletest)
cmake -S "$src" -B "$work/gtest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/$host.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build "$work/gtest" -j "$jobs" >/dev/null
cmake --install "$work/gtest" >/dev/null

echo "$stamp" >"$prefix/.versions"
echo "Windows dependencies built in $prefix"
