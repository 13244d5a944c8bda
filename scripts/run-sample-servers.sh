#!/usr/bin/env bash
# The three-server sample: builds the programs that are missing, makes a fresh sample
# (scripts/make-sample-servers.sh), starts the server hosts of Srv1, Srv2 and Srv3, each with its
# transaction manager and replicator (Srv1 also with the mail router), and shows their logs until
# Ctrl-C, which stops all three and lists each server's requests.
# Usage: scripts/run-sample-servers.sh [DIRECTORY]   (default: sample-servers; replaced on every run)
# ARCHIVON_BUILD names the build directory (default: build).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${ARCHIVON_BUILD:-$source_dir/build}
run=${1:-sample-servers}

programs=(vtool vserver vrouter vreplica avmtran)
missing=no
for program in "${programs[@]}"; do
  [ -x "$build/vantra/$program" ] || missing=yes
done
if [ "$missing" = yes ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build" --target "${programs[@]}"
fi

rm -rf "$run"
bash "$source_dir/scripts/make-sample-servers.sh" "$build" "$run"
run=$(cd "$run" && pwd)
vtool=$build/vantra/vtool

hosts=()
stop() {
  trap - INT TERM EXIT
  local n
  for n in 1 2 3; do
    "$vtool" --ini "$run/srv$n/VANTRA.INI" tell server quit >/dev/null 2>&1 || true
  done
  for pid in "${hosts[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "${tail_pid:-}" ] && kill "$tail_pid" 2>/dev/null || true
  for n in 1 2 3; do
    echo
    echo "Srv$n:"
    "$vtool" --ini "$run/srv$n/VANTRA.INI" trans list trans.vsf || true
  done
}
trap stop INT TERM EXIT

for n in 1 2 3; do
  touch "$run/srv$n/data/vserver.log"
  "$build/vantra/vserver" --ini "$run/srv$n/VANTRA.INI" > "$run/srv$n/vserver.out" 2>&1 &
  hosts+=($!)
done
echo "Srv1, Srv2 and Srv3 running on $run; Ctrl-C stops them"
echo "in another shell: $vtool --ini $run/srv2/VANTRA.INI trans list trans.vsf"
tail -n +1 -F "$run"/srv1/data/vserver.log "$run"/srv2/data/vserver.log \
  "$run"/srv3/data/vserver.log &
tail_pid=$!
wait "${hosts[@]}" || true
