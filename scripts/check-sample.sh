#!/usr/bin/env bash
# Runs the sample end to end out of process: makes a fresh sample data directory, starts the
# server host with the transaction manager and the mail router, waits (bounded) until every
# request and the follow-ups the checkout writes are carried out, stops the server and checks
# each type's outcome on the documents and databases, and every database's integrity.
# Usage: scripts/check-sample.sh BUILD-DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
vtool=$build/vantra/vtool
scratch=$(mktemp -d "${ARCHIVON_TEST_TMP:-${TMPDIR:-/tmp}}/sample-check.XXXXXX")
group=
cleanup() {
  [ -n "$group" ] && kill -TERM -- "-$group" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

run=$scratch/run
bash "$source_dir/scripts/make-sample.sh" "$build" "$run" >/dev/null
export VANTRA_INI=$run/VANTRA.INI
declare -A ids
while IFS='=' read -r name value; do ids[$name]=$value; done < "$run/sample-ids.txt"
requests=$(ls "$source_dir"/sample/requests/*.txt | wc -l)

failures=0
fail() { echo "check-sample: $*" >&2; failures=$((failures + 1)); }

(cd "$run" && exec setsid "$build/vantra/vserver" > "$run/vserver.out" 2>&1) &
group=$!
# The requests and the checkout's two follow-ups, none of them pending any more: 90 s at most.
# Looked at once a second: every look is a process that opens the server's databases too.
done_waiting=no
settled=0
for _ in $(seq 90); do
  list=$("$vtool" trans list trans.vsf --json)
  total=$(grep -o '"transType"' <<< "$list" | wc -l || true)
  pending=$(grep -o '"status": *"Pending"' <<< "$list" | wc -l || true)
  # Follow-ups are saved before the request that writes them is marked done: all processed and
  # none pending on three looks in a row means the task has nothing left.
  if [ "$total" -ge "$requests" ] && [ "$pending" -eq 0 ]; then
    settled=$((settled + 1))
    if [ "$settled" -ge 3 ]; then done_waiting=yes; break; fi
  else
    settled=0
  fi
  sleep 1
done
"$vtool" tell server quit >/dev/null 2>&1 || true
for _ in $(seq 100); do kill -0 "$group" 2>/dev/null || break; sleep 0.1; done
kill -0 "$group" 2>/dev/null && fail "the server host did not stop"
wait "$group" 2>/dev/null || true
group=
[ "$done_waiting" = yes ] || fail "requests still pending after 90 s"

"$vtool" trans list trans.vsf
# Every type, the follow-ups included, carried out with success (one listing: each look is a
# process that opens the databases).
list=$("$vtool" trans list trans.vsf --json | sed 's/},{/}\n{/g')
for type in $(sed -n 's/^# type: *//p' "$source_dir"/sample/requests/*.txt) UpdateLockStatus MakeResponse; do
  grep -q "\"transType\":\"$type\",.*\"status\":\"Success\"" <<< "$list" ||
    fail "$type: not carried out with success"
done

# Shows the items of one document (note id or UNID) of a database.
show() { "$vtool" doc show "$1" "$2"; }
# The first note id a view holds under a key.
lookup() { "$vtool" view "$1" "$2" --key "$3" --case-blind | awk '$5 == "document" {print $4; exit}'; }
has() {  # DB NOTE TEXT...: the document shows the text
  local db=$1 note=$2; shift 2
  local shown; shown=$(show "$db" "$note")
  for text in "$@"; do grep -qF -- "$text" <<< "$shown" || fail "$db $note: no \"$text\""; done
}

# Checkout, its lock status and response: the master checked out by Alice, the working copy
# unlocked, final and a response to the master, the notice in Alice's mail file.
has cabinet.vsf "${ids[MASTER_UNID]}" 'CheckOutUser' 'CN=Alice/O=Test' 'WIPUNID' 'ActivityLog1' \
  'Checked out by Alice/Test'
has cabinet.vsf "${ids[WORKING_COPY_UNID]}" 'LockStatus' '"0"' '$REF'
show cabinet.vsf "${ids[WORKING_COPY_UNID]}" | grep -q 'IsProvisional.*"0"' ||
  fail "the working copy is still provisional"
"$vtool" mail show mail/alice.vsf | grep -q 'Archivon notice 8' || fail "no checkout notice for Alice"

# Activity log: Bob's two entries in the binder.
binder=$(lookup binders.vsf "(BinderLookup)" B-1)
has binders.vsf "$binder" 'Opened by Bob' 'Read by Bob'

# Server profiles: Srv2's made in both databases of the cabinet, Srv3's gone from both.
for db in binders.vsf cabinet.vsf; do
  [ -n "$(lookup "$db" ServerProfileInfo 'CN=Srv2/O=Test')" ] || fail "$db: no profile of Srv2"
  [ -z "$(lookup "$db" ServerProfileInfo 'CN=Srv3/O=Test')" ] || fail "$db: Srv3's profile is left"
done

# File cabinet settings copied into the global profiles.
for db in binders.vsf cabinet.vsf; do
  has "$db" "$(lookup "$db" InternalAdmin GlobalProfile)" '"Project"' 'Drawing'
done

# Navigation document: now naming this server.
has library.vsf "$(lookup library.vsf "(NavigationByCabinet)" "${ids[BINDERDB_REPLICA]}0000000000000000")" \
  'FilecabServer' '"CN=Srv1/O=Test"'

# Replicas: the stub of the archive made, the old archive deleted, the handbook copied as a
# replica, cabinet 2 deleted.
[ "$("$vtool" db replica archive/archive.vsf 2>/dev/null)" = "${ids[ARCHIVE_REPLICA]}" ] ||
  fail "no replica stub of the archive"
[ "$("$vtool" db replica copies/handbook.vsf 2>/dev/null)" = "$("$vtool" db replica "$run/files/handbook.vsf")" ] ||
  fail "the handbook was not copied as a replica"
"$vtool" doc list copies/handbook.vsf --class 0x0001 2>/dev/null | grep -q . || fail "the handbook copy holds no document"
requested() { grep -q "^# type: $1\$" "$source_dir"/sample/requests/*.txt; }
if requested DeleteReplica; then
  [ ! -e "$run/data/oldarchive.vsf" ] || fail "oldarchive.vsf was not deleted"
fi
if requested DeleteFileCabinetReplica; then
  for gone in binders2.vsf cabinet2.vsf; do
    [ ! -e "$run/data/$gone" ] || fail "$gone was not deleted"
  done
fi

# Review and approval, on the drafts, their status documents and the mail.
# A draft's item as shown (its name at the start of the line), or nothing without it.
# Each draft is shown once.
declare -A drafts_shown
item() {
  [ -n "${drafts_shown[$1]:-}" ] || drafts_shown[$1]=$(show drafts.vsf "$1")
  awk -v name="$2" '$1 == name' <<< "${drafts_shown[$1]}"
}
draft_has() {  # UNID-NAME ITEM TEXT
  grep -qF -- "$3" <<< "$(item "${ids[$1]}" "$2")" || fail "draft ${1%_UNID}: $2 is not $3"
}
draft_lacks() {  # UNID-NAME ITEM...
  local name
  for name in "${@:2}"; do
    [ -z "$(item "${ids[$1]}" "$name")" ] || fail "draft ${1%_UNID}: $name was not removed"
  done
}
status_doc() { lookup library.vsf StatusDocByID "$1"; }
status_has() {  # DOCID TEXT...: the status document shows the texts on one line each
  local note; note=$(status_doc "$1")
  if [ -z "$note" ]; then fail "no status document of $1"; return; fi
  local shown; shown=$(show library.vsf "$note")
  local text
  for text in "${@:2}"; do
    grep -qE -- "$text" <<< "$shown" || fail "status document of $1: no /$text/"
  done
}
# DR-1: Alice's turn, then Bob's, the last: the review is complete; Bob, its originator, has the
# draft back and his notices.
draft_has DR1_UNID LCSTATE '"4"'
draft_has DR1_UNID RvwPrevious '"CN=Alice/O=Test", "CN=Bob/O=Test"'
draft_has DR1_UNID RvwCompleteDate '/'
draft_has DR1_UNID ActivityLog1 'Review completed by Bob/Test'
draft_has DR1_UNID DraftEditors '"CN=Bob/O=Test"'
status_has DR-1 'State .* 4$' 'CurrentUser .*"CN=Bob/O=Test"'
# DR-2: Alice first among the reviewers, Bob after her; the agent listed them.
draft_has DR2_UNID RvwCurrent '"CN=Alice/O=Test"'
draft_has DR2_UNID RvwFuture '"CN=Bob/O=Test"'
draft_has DR2_UNID ReviewerList '"CN=Alice/O=Test", "CN=Bob/O=Test"'
status_has DR-2 'CurrentUser .*"CN=Alice/O=Test"$'
# DR-3: approved by the last approver; the version agent made it version 3.
draft_has DR3_UNID LCSTATE '"6"'
draft_has DR3_UNID Version '"3"'
draft_has DR3_UNID VERTYPE '"V"'
draft_has DR3_UNID AprvAction '"1"'
draft_has DR3_UNID ActivityLog1 'Approved for the 2027 budget round'
status_has DR-3 'State .* 6$' 'CurrentUser .*"CN=Bob/O=Test"'
# DR-4: Alice approves beside Bob.
draft_has DR4_UNID AprvCurrent '"CN=Bob/O=Test", "CN=Alice/O=Test"'
status_has DR-4 'CurrentUser .*"CN=Bob/O=Test", "CN=Alice/O=Test"'
# DR-5 and DR-6: the workflows called off, their routing and status documents gone.
draft_has DR5_UNID LCSTATE '"2"'
draft_has DR5_UNID ActivityLog1 'Review cancelled by Alice/Test'
draft_has DR5_UNID DraftEditors '"CN=Alice/O=Test"'
draft_lacks DR5_UNID RvwCurrent RvwRouting RvwOriginator ReviewerList
draft_has DR6_UNID LCSTATE '"4"'
draft_has DR6_UNID ActivityLog1 'Approval cancelled by Alice/Test'
draft_lacks DR6_UNID AprvCurrent AprvRouting AprvOriginator ApproverList
for gone in DR-5 DR-6; do
  [ -z "$(status_doc "$gone")" ] || fail "the status document of $gone is left"
done
# DR-7: the server's own update of a status document.
status_has DR-7 'State .* 4$' 'CurrentUser .*"CN=Bob/O=Test"$'
# The notices: Bob's turn and his review complete, his draft approved; Alice's turn in DR-2's
# review and in DR-4's approval.
mails_of_bob=$("$vtool" mail show mail/bob.vsf)
mails_of_alice=$("$vtool" mail show mail/alice.vsf)
for notice in 1 4 6; do
  grep -q "Archivon notice $notice\$" <<< "$mails_of_bob" || fail "no notice $notice in Bob's mail file"
done
for notice in 1 2; do
  grep -q "Archivon notice $notice\$" <<< "$mails_of_alice" || fail "no notice $notice in Alice's mail file"
done

# No database is damaged.
for db in $(cd "$run/data" && find . -name '*.vsf' | sed 's|^\./||'); do
  "$vtool" db check "$db" >/dev/null || fail "$db fails its integrity check"
done

if [ "$failures" -ne 0 ]; then
  echo "--- server log" >&2
  grep -v 'Idle$\|Process Pending$' "$run/data/vserver.log" >&2 || true
  exit 1
fi
echo "check-sample: every request carried out as expected"
# A further server installed from the sample (the installer's Perl module), once all is checked.
bash "$source_dir/scripts/check-sample-install.sh" "$build" "$run"
