#!/usr/bin/env bash
# Builds a configured tree: bash scripts/build-tree.sh <build-dir> <jobs>
#
# CI configures its trees as unity builds (ARCHIVON_UNITY, cmake/Unity.cmake). Should a batch not
# compile while every file compiles alone (two sources of one target use the same file-scope name,
# or one leaves a macro behind), the tree is built again file by file, so that CI still proves the
# change; the message says which clash to fix. Any other error fails that build too.
set -euo pipefail
dir=${1:?usage: build-tree.sh <build-dir> <jobs>}
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
if cmake --build "$dir" -j "$jobs"; then
  exit 0
fi
grep -qx 'ARCHIVON_UNITY:BOOL=ON' "$dir/CMakeCache.txt" || exit 1
echo "The unity build of $dir failed (the errors above). If those files compile alone, two of" \
     "them clash in one batch: rename the file-scope name (README, \"Tests and CI\")." \
     "Building $dir again file by file." >&2
cmake -DARCHIVON_UNITY=OFF "$dir" >/dev/null
cmake --build "$dir" -j "$jobs"
