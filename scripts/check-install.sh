#!/usr/bin/env bash
# Installs a build into a scratch prefix and builds the C examples against the installed files
# alone: once through pkg-config (with the library directory as the run path, as the README
# says), once through the CMake package. Each build of each example runs.
# Usage: scripts/check-install.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$(cd "${1:-build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libavzapi.so' | head -n 1)")
"$prefix/bin/vtool" --version

# The example's settings: an empty data directory of its own.
mkdir -p "$scratch/data"
printf 'Directory=%s\n' "$scratch/data" > "$scratch/VANTRA.INI"

examples="zkapi_example zkapi_documents"

# pkg-config: compiler flags and libraries from the installed .pc files only.
export PKG_CONFIG_PATH=$libdir/pkgconfig
for example in $examples; do
  cc -std=c99 -Wall -Wextra -Werror -o "$scratch/$example-pkgconfig" \
    "$source_dir/examples/$example.c" $(pkg-config --cflags --libs avzapi) \
    "-Wl,-rpath,$(pkg-config --variable=libdir avzapi)"
  "$scratch/$example-pkgconfig" "=$scratch/VANTRA.INI"
done

# The CMake package: a project of its own that knows nothing of the source tree's targets.
mkdir -p "$scratch/cmake-example"
cat > "$scratch/cmake-example/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(InstalledExample C)
find_package(Avzapi REQUIRED)
foreach(example zkapi_example zkapi_documents)
  add_executable(\${example} "$source_dir/examples/\${example}.c")
  target_link_libraries(\${example} PRIVATE Avzapi::avzapi)
  set_target_properties(\${example} PROPERTIES C_STANDARD 99 BUILD_RPATH "$libdir")
endforeach()
CMAKE
cmake -S "$scratch/cmake-example" -B "$scratch/cmake-example/build" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cmake-example/build" >/dev/null
for example in $examples; do
  "$scratch/cmake-example/build/$example" "=$scratch/VANTRA.INI"
done
echo "The installed libraries, headers and packages build and run the C examples."
