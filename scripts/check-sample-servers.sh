#!/usr/bin/env bash
# Runs the three-server sample end to end out of process: makes it (scripts/make-sample-servers.sh),
# starts the three server hosts, and follows one request between them: Alice asks on Srv2 that Srv2
# leave the file cabinet (its server profiles deleted); Srv2 forwards the request to the cabinet's
# master Srv1, the replicators take it there, Srv1 carries it out, and the replicators bring the
# outcome and the deleted profiles back to Srv2 and on to Srv3. Every wait is bounded.
# Usage: scripts/check-sample-servers.sh BUILD-DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
vtool=$build/vantra/vtool
scratch=$(mktemp -d "${ARCHIVON_TEST_TMP:-${TMPDIR:-/tmp}}/sample-servers-check.XXXXXX")
groups=()
cleanup() {
  local group
  for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

run=$scratch/run
SAMPLE_REPLICATION_MS=1000 bash "$source_dir/scripts/make-sample-servers.sh" "$build" "$run" >/dev/null
on() { local n=$1; shift; "$vtool" --ini "$run/srv$n/VANTRA.INI" "$@"; }
failures=0
fail() { echo "check-sample-servers: $*" >&2; failures=$((failures + 1)); }
# Waits up to $1 seconds, looking twice a second, until the command after it succeeds.
wait_for() {
  local seconds=$1 _
  shift
  for _ in $(seq $((seconds * 2))); do
    "$@" && return 0
    sleep 0.5
  done
  return 1
}

for n in 1 2 3; do
  (cd "$run/srv$n" && exec setsid "$build/vantra/vserver" --ini "$run/srv$n/VANTRA.INI" \
    > "$run/srv$n/vserver.out" 2>&1) &
  groups+=($!)
done
running() { on "$1" status 2>/dev/null | grep -q 'vreplica: Idle'; }
for n in 1 2 3; do wait_for 30 running "$n" || fail "Srv$n's replicator did not start"; done

binders=$(on 2 db replica binders.vsf)
saved=$("$vtool" --ini "$run/srv2/alice.ini" trans submit trans.vsf DeleteServerProfile \
  "ReplicaID=text:$binders" "Server=text:CN=Srv2/O=Test")
unid=$(grep -oE '[0-9A-F]{32}' <<< "$saved" | head -n 1)
item() { on "$1" doc show --json trans.vsf "$unid" 2>/dev/null | grep -o "\"name\":\"$2\"[^}]*" |
           sed -n 's/.*"value":"\([^"]*\)".*/\1/p'; }
is() { [ "$(item "$1" "$2")" = "$3" ]; }
wait_for 30 is 2 IntendedServer "CN=Srv1/O=Test" || fail "Srv2 did not forward the request to Srv1"
is 2 IsForwarded 1 || fail "the forwarded request is not marked forwarded"
wait_for 60 is 1 Status Success || fail "Srv1 did not carry the request out: $(item 1 ErrorMessage)"
wait_for 30 is 2 Status Success || fail "the outcome did not come back to Srv2"
profiles() { on "$1" view binders.vsf ServerProfileInfo --key "CN=Srv2/O=Test" --case-blind |
               grep -c document || true; }
none_on() { [ "$(profiles "$1")" = 0 ]; }
for n in 1 2 3; do
  wait_for 30 none_on "$n" || fail "Srv$n still holds Srv2's profile in the binder database"
done
for n in 1 2 3; do
  on "$n" status | grep -q "CN=Srv[123]/O=Test: last run .*(run " ||
    fail "Srv$n's replicator shows no run per server"
done

for n in 1 2 3; do on "$n" tell server quit >/dev/null 2>&1 || true; done
for group in "${groups[@]}"; do wait "$group" 2>/dev/null || true; done
groups=()
for n in 1 2 3; do
  for db in trans.vsf binders.vsf cabinet.vsf library.vsf drafts.vsf; do
    on "$n" db check "$db" >/dev/null || fail "Srv$n: $db is damaged"
  done
done
if [ "$failures" -ne 0 ]; then
  for n in 1 2 3; do echo "--- Srv$n log" >&2; tail -n 40 "$run/srv$n/data/vserver.log" >&2; done
  exit 1
fi
echo "check-sample-servers: a request moved from Srv2 to the master Srv1 and its outcome back"
