#!/usr/bin/env bash
# Runs every test program of a Windows build (scripts/build-windows.sh) under wine, each split into
# shards that run side by side, each shard with a time limit, and reads GoogleTest's XML results.
# The 32-bit build runs under Debian's wine for 32-bit programs, the 64-bit build
# (ARCHIVON_WINDOWS_HOST=x86_64-w64-mingw32) under its 64-bit wine; either is installed when
# missing (root or sudo), and its prefix is kept in the build tree, made once per wine version.
#
# Usage: scripts/test-windows.sh [build-dir]   (default build-windows; JOBS sets how many shards
# run at once, SHARDS how many each program is split into, WINE_TEST_TIMEOUT the seconds a
# shard may take)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath "${1:-build-windows}")
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
shards=${SHARDS:-$jobs}
limit=${WINE_TEST_TIMEOUT:-600}
host=$(sed -n 's|^CMAKE_TOOLCHAIN_FILE:[A-Z]*=.*/\([a-z0-9_]*-w64-mingw32\)\.cmake$|\1|p' "$dir/CMakeCache.txt")
[ -n "$host" ] || { echo "$dir is not a Windows build of scripts/build-windows.sh" >&2; exit 1; }

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

if [ "$host" = x86_64-w64-mingw32 ]; then
  # ---- wine for 64-bit programs: Debian's wine64, without the recommended packages.
  wine=/usr/lib/wine/wine64
  if [ ! -x "$wine" ]; then
    $SUDO apt-get update -qq || true
    $SUDO apt-get install -y -qq --no-install-recommends wine64 >/dev/null
  fi
  winearch=win64
  runtime_dlls=(libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
else
  # ---- Whether this machine runs 32-bit programs at all (some virtual machines' kernels do not):
  # a 93-byte 32-bit x86 program that only exits with status 0, tried before anything is installed.
  probe=$(mktemp)
  printf '\x7fELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x03\0\x01\0\0\0\x54\x80\x04\x08\x34\0\0\0%b' \
    '\0\0\0\0\0\0\0\0\x34\0\x20\0\x01\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\x80\x04\x08\0\x80\x04\x08' \
    >"$probe"
  printf '\x5d\0\0\0\x5d\0\0\0\x05\0\0\0\0\x10\0\0\x31\xdb\xb8\x01\0\0\0\xcd\x80' >>"$probe"
  chmod +x "$probe"
  if ! "$probe" 2>/dev/null; then
    rm -f "$probe"
    echo "This machine cannot run 32-bit programs: the Windows tests are not run here." >&2
    exit 0
  fi
  rm -f "$probe"

  # ---- wine for 32-bit programs: Debian's wine32 from the i386 architecture, without the
  # recommended packages (fonts, sound, the desktop integration), which the tests do not use.
  wine=/usr/lib/wine/wine
  if [ ! -x "$wine" ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
    $SUDO apt-get update -qq || true
    $SUDO apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null
  fi
  winearch=win32
  runtime_dlls=(libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
fi

export WINEPREFIX=$dir/wine-prefix WINEDEBUG=-all WINEARCH=$winearch
# Programs built outside bin/ (the transaction manager's stand-in task) find the libraries and the
# compiler's runtime DLLs there, as through PATH on Windows.
winbin=$dir/bin
export WINEPATH="Z:${winbin//\//\\}"
# No .NET or HTML engine: their installers would ask to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY ARCHIVON_TEST_TMP  # no windows; the tests' files go to the prefix's temporary folder

# ---- The prefix, made once per wine version.
version=$("$wine" --version)
if [ ! -f "$WINEPREFIX/.archivon-wine" ] || [ "$(cat "$WINEPREFIX/.archivon-wine")" != "$version" ]; then
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  echo "$version" >"$WINEPREFIX/.archivon-wine"
fi

# ---- The compiler's runtime DLLs beside the programs (the C++ runtime is shared with the
# libraries, see cmake/WindowsBuild.cmake).
for dll in "${runtime_dlls[@]}"; do
  src=$($host-g++-posix -print-file-name="$dll")
  [ -f "$src" ] || src=$(find /usr/lib/gcc/$host /usr/$host -name "$dll" -path '*posix*' 2>/dev/null | head -n1)
  [ -f "$src" ] || { echo "missing $dll of the cross compiler" >&2; exit 1; }
  cp -u "$src" "$dir/bin/"
done

programs=()
for p in "$dir"/bin/*_tests.exe; do [ -e "$p" ] && programs+=("$p"); done
((${#programs[@]})) || { echo "no Windows test programs in $dir/bin" >&2; exit 1; }

results=$dir/wine-results
rm -rf "$results"
mkdir -p "$results"

# One shard: a program's share of its tests (GoogleTest's own sharding), its XML report and its
# output kept for the summary; the report's path is given in the Windows form (drive Z: is the
# machine's root in a wine prefix), since GoogleTest on Windows writes nothing to a UNIX path. Started from the build tree, so that the current drive maps the
# machine's root and the programs' built-in paths of the build tree (/work/.../vtool.exe) hold.
run_shard() {  # run_shard <program> <index>
  local name out
  name=$(basename "$1" .exe)-$2
  out=$results/$name
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$2 \
    timeout -k 10 "$limit" "$wine" "$1" --gtest_output="xml:Z:${out//\//\\}.xml" >"$out.log" 2>&1
  echo $? >"$out.status"
}
export -f run_shard
export results shards limit wine

started=$(date +%s)
/usr/lib/wine/wineserver -p  # one server for every shard, kept until the run ends
for p in "${programs[@]}"; do
  for ((i = 0; i < shards; ++i)); do printf '%s\0%s\0' "$p" "$i"; done
done | (cd "$dir" && xargs -0 -n 2 -P "$jobs" bash -c 'run_shard "$0" "$1"')
/usr/lib/wine/wineserver -k || true

# ---- Summary: counts from the XML reports; a shard without a report, or that ended otherwise
# than its report says, failed as a whole (a crash, a hang cut at the time limit).
failed=0
total=0 failures=0 skipped=0
for status in "$results"/*.status; do
  name=$(basename "$status" .status)
  xml=$results/$name.xml
  rc=$(cat "$status")
  if [ ! -s "$xml" ]; then
    [ "$rc" = 124 ] && why="cut at the time limit of ${limit}s" || why="ended with status $rc"
    echo "FAILED shard $name: no results ($why); its output ends:" >&2
    tail -n 20 "$results/$name.log" >&2
    failed=1
    continue
  fi
  read -r t f s < <(perl -ne 'if (/<testsuites\b/) { ($t) = /\btests="(\d+)"/; ($f) = /\bfailures="(\d+)"/;
      ($e) = /\berrors="(\d+)"/ } $s++ if /<testcase\b.*\bresult="skipped"/;
      END { printf "%d %d %d\n", $t, $f + $e, $s }' "$xml")
  total=$((total + t)) failures=$((failures + f)) skipped=$((skipped + s))
  if ((f)); then
    perl -ne '$n = "$2.$1" if /<testcase\b.*\bname="([^"]*)".*\bclassname="([^"]*)"/;
      print "FAILED $n\n" if /<failure\b/ && !$seen{$n}++' "$xml" >&2
    failed=1
  elif [ "$rc" != 0 ]; then
    echo "FAILED shard $name: ended with status $rc after passing its tests" >&2
    failed=1
  fi
done
echo "Windows tests under wine: $total run, $((total - failures - skipped)) passed," \
  "$failures failed, $skipped skipped, in $(($(date +%s) - started))s (results in $results)."
exit $failed
