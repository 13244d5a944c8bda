#!/usr/bin/env bash
# Installs what is missing, builds Archivon with warnings as errors, and runs every test twice:
# in a normal build and under AddressSanitizer and UndefinedBehaviorSanitizer. Between the two,
# the normal build is installed into a scratch prefix and the C example is built against it.
# Last, the big-endian build for s390x runs every test under emulation and exchanges a database
# with the normal build (scripts/test-s390x.sh), and the whole system is cross-compiled for 32-bit
# Windows; with ARCHIVON_WINDOWS_RUN=1 also for 64-bit Windows, whose tests run under wine64
# (scripts/test-windows.sh).
#
# Every build is a unity build (ARCHIVON_UNITY, cmake/Unity.cmake): from scratch it takes about
# half the time. Each step prints what it took; the README ("Tests and CI") keeps the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
export ARCHIVON_UNITY=${ARCHIVON_UNITY:-ON}

step() {  # step <name> <command...>: runs the command and says how long it took
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "== $name: $((SECONDS - start)) s" >&2
}
run_build() {  # run_build <dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DARCHIVON_WERROR=ON -DARCHIVON_UNITY="$ARCHIVON_UNITY" "$@" >/dev/null
  step "$dir: build" bash scripts/build-tree.sh "$dir" "$jobs"
  (cd "$dir" && step "$dir: tests" ctest --output-on-failure -j "$jobs" --timeout 300)
}

step "install-deps" bash scripts/install-deps.sh

# The normal build is optimised without debug information, and the sanitizer build keeps only line
# tables (enough for its reports): full debug information costs a third of the compile time.
run_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
# The installed files alone must be enough to build a program against the libraries.
step "install check" bash scripts/check-install.sh build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build-asan -DCMAKE_BUILD_TYPE=Debug -DARCHIVON_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DCMAKE_C_FLAGS_DEBUG=-g1
# The s390x build runs without the sanitizers, which the native builds cover.
ARCHIVON_NATIVE_BUILD=build JOBS=$jobs step "s390x" bash scripts/test-s390x.sh build-s390x
# The 32-bit Windows cross build: compiled, which checks the public records' byte sizes. With
# ARCHIVON_WINDOWS_RUN=1 the 64-bit form is built as well (build-windows64/) and every Windows test
# runs under wine64, which every x86-64 machine runs (wine for 32-bit programs needs a kernel that
# runs them); scripts/test-windows.sh installs wine, gives each shard a time limit and reads
# GoogleTest's reports (README, "The Windows build").
JOBS=$jobs step "windows" bash scripts/build-windows.sh build-windows
if [ "${ARCHIVON_WINDOWS_RUN:-0}" = 1 ]; then
  ARCHIVON_WINDOWS_HOST=x86_64-w64-mingw32 JOBS=$jobs step "windows64" \
    bash scripts/build-windows.sh build-windows64
  JOBS=$jobs step "windows tests" bash scripts/test-windows.sh build-windows64
fi
echo "All tests passed."
