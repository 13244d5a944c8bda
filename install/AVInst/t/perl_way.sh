#!/usr/bin/env bash
# Builds and tests the module the Perl way in a copy of its folder:
#   perl_way.sh SOURCE_FOLDER CMAKE_BUILD SCRATCH
set -euo pipefail
source=$1 build=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
cp -R "$source/Makefile.PL" "$source/AVInst.pm" "$source/avinst_glue.c" "$source/t" "$scratch/"
cd "$scratch"
export ARCHIVON_SOURCE
ARCHIVON_SOURCE=$(cd "$source/../.." && pwd)
ARCHIVON_BUILD=$build perl Makefile.PL >/dev/null
make >/dev/null
make test
