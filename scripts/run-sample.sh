#!/usr/bin/env bash
# The main job on the sample data: builds the programs that are missing, makes a fresh sample data
# directory (scripts/make-sample.sh), starts the server host with the transaction manager and the
# mail router on it and shows the server log as the requests are carried out, until Ctrl-C.
# Usage: scripts/run-sample.sh [DIRECTORY]   (default: sample-run; replaced on every run)
# ARCHIVON_BUILD names the build directory (default: build).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${ARCHIVON_BUILD:-$source_dir/build}
run=${1:-sample-run}

programs=(vtool vserver vrouter avmtran)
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
bash "$source_dir/scripts/make-sample.sh" "$build" "$run"
run=$(cd "$run" && pwd)
export VANTRA_INI=$run/VANTRA.INI
touch "$run/data/vserver.log"

server=
stop() {
  trap - INT TERM EXIT
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
    "$build/vantra/vtool" tell server quit >/dev/null 2>&1 || kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  [ -n "${tail_pid:-}" ] && kill "$tail_pid" 2>/dev/null || true
  echo
  "$build/vantra/vtool" trans list trans.vsf || true
}
trap stop INT TERM EXIT

"$build/vantra/vserver" > "$run/vserver.out" 2>&1 &
server=$!
echo "server host running (pid $server) on $run; Ctrl-C stops it"
echo "in another shell: export VANTRA_INI=$run/VANTRA.INI; vtool trans list trans.vsf"
tail -n +1 -F "$run/data/vserver.log" &
tail_pid=$!
wait "$server" || true
