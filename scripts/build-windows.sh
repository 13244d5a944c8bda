#!/usr/bin/env bash
# Cross-compiles Archivon for 32-bit Windows (i686, mingw-w64) with warnings as errors: both
# libraries as DLLs, vtool and the tests. ARCHIVON_WINDOWS_HOST=x86_64-w64-mingw32 makes the 64-bit
# form instead, whose tests run under a 64-bit wine (scripts/test-windows.sh). Compile only: the programs are not run here, so the
# build is not optimised (-O0 compiles in a third of the time -O2 takes), and it is a unity build
# unless ARCHIVON_UNITY=OFF (cmake/Unity.cmake).
#
# Usage: scripts/build-windows.sh [build-dir]   (default build-windows; JOBS sets the parallelism)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
host=${ARCHIVON_WINDOWS_HOST:-i686-w64-mingw32}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
JOBS=$jobs bash scripts/windows-deps.sh "$dir/deps"
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/$host.cmake \
  -DARCHIVON_WINDOWS_DEPS="$PWD/$dir/deps" -DARCHIVON_WERROR=ON -DARCHIVON_UNITY="${ARCHIVON_UNITY:-ON}" \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0 \
  ${CMAKE_C_COMPILER_LAUNCHER:+-DCMAKE_C_COMPILER_LAUNCHER=$CMAKE_C_COMPILER_LAUNCHER} \
  ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} >/dev/null
bash scripts/build-tree.sh "$dir" "$jobs"
echo "The Windows build compiled."
