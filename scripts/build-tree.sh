#!/usr/bin/env bash
# Builds a configured tree: bash scripts/build-tree.sh <build-dir> <jobs>
#
# CI configures its trees as unity builds (ARCHIVON_UNITY, cmake/Unity.cmake). Should a batch of
# a target not compile while every file compiles alone (two sources of the target use the same
# file-scope name, or one leaves a macro behind), that target is compiled again file by file and
# the build goes on, so that CI still proves the change; the message names the target whose clash
# is to be fixed. An error that remains fails the build.
set -euo pipefail
dir=${1:?usage: build-tree.sh <build-dir> <jobs>}
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
excluded=$(sed -n 's/^ARCHIVON_UNITY_EXCLUDE:STRING=//p' "$dir/CMakeCache.txt")
while ! cmake --build "$dir" -j "$jobs" 2>&1 | tee "$log"; do
  grep -qx 'ARCHIVON_UNITY:BOOL=ON' "$dir/CMakeCache.txt" || exit 1
  failed=$(sed -n 's|^FAILED: .*CMakeFiles/\([A-Za-z0-9_]*\)\.dir/Unity/.*|\1|p' "$log" | sort -u)
  [ -n "$failed" ] || exit 1
  for target in $failed; do
    case ";$excluded;" in *";$target;"*) exit 1 ;; esac  # it failed file by file as well
    echo "The unity build of $target in $dir failed (the errors above). If its files compile" \
         "alone, two of them clash in one batch: rename the file-scope name (README, \"Tests and" \
         "CI\"). Compiling $target file by file." >&2
    excluded=${excluded:+$excluded;}$target
  done
  cmake "-DARCHIVON_UNITY_EXCLUDE=$excluded" "$dir" >/dev/null
done
