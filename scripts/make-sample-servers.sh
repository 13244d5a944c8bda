#!/usr/bin/env bash
# Makes the three-server sample: the sample data directory of scripts/make-sample.sh as the first
# server, Srv1 (the master of the file cabinet and the drafts), and two more servers on this
# machine, Srv2 and Srv3, each with its own data directory, settings and server ID (certified by
# the same O=Test). Both hold replicas of the address book, the transaction database, the library,
# the file cabinet and the drafts, made from Srv1's. Every server runs the transaction manager and
# the replicator, which replicates with the two others; Srv1 also routes the mail.
# Usage: scripts/make-sample-servers.sh BUILD-DIR DESTINATION   (DESTINATION must not exist yet)
# SAMPLE_REPLICATION_MS sets how often the replicators run (default 5000).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
dest=$2
if [ -e "$dest" ]; then
  echo "make-sample-servers: $dest exists already" >&2
  exit 1
fi
vtool=$build/vantra/vtool
interval=${SAMPLE_REPLICATION_MS:-5000}
shared=(names.vsf trans.vsf library.vsf binders.vsf cabinet.vsf drafts.vsf)

mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
bash "$source_dir/scripts/make-sample.sh" "$build" "$dest/srv1" >/dev/null
one=$dest/srv1
as_one() { "$vtool" --ini "$one/VANTRA.INI" "$@"; }

# The settings every server gets besides its own: the others' data directories (relative to the
# settings file) and the replicator's schedule.
settings_of() {
  local n=$1 m
  for m in 1 2 3; do
    [ "$m" = "$n" ] || echo "Server.Srv$m/Test=../srv$m/data"
  done
  echo "ReplicatorIntervalMs=$interval"
}

# Srv1: the sample server, now with the replicator and the other two servers.
as_one settings set ServerTasks avmtran,vrouter,vreplica >/dev/null
while IFS='=' read -r name value; do
  as_one settings set "$name" "$value" >/dev/null
done < <(settings_of 1)

for n in 2 3; do
  dir=$dest/srv$n
  mkdir -p "$dir/data"
  # Its ID, entered in Srv1's address book, which every server gets a replica of.
  as_one id create-server "$dir/data/server.id" --name "Srv$n" --certifier "$one/data/cert.id" \
    --register --no-password >/dev/null
  cp "$one/data/alice.id" "$one/data/bob.id" "$dir/data/"
  {
    echo "; Sample server Srv$n: the transaction manager and the replicator."
    echo "Directory=data"
    echo "ServerName=CN=Srv$n/O=Test"
    echo "ServerKeyFileName=server.id"
    echo "ServerTasks=avmtran,vreplica"
    echo "AVMTransDB=trans.vsf"
    echo "AVMTransPollingInterval=2"
    echo "AVMTransSaveOnSuccess=Yes"
    echo "AVMTransShowStatus=Yes"
    settings_of "$n"
  } > "$dir/VANTRA.INI"
  for user in alice bob; do
    printf 'Directory=data\nServerName=CN=Srv%s/O=Test\nKeyFileName=%s.id\n' "$n" "$user" \
      > "$dir/$user.ini"
  done
done

# The shared databases: every server a Manager of each (so the replicators carry changes and
# lists both ways), then the replicas, whose lists arrive with the first replication.
for db in "${shared[@]}"; do
  for n in 2 3; do
    as_one acl add "$db" "Srv$n/Test" manager >/dev/null 2>&1 ||
      as_one acl update "$db" "Srv$n/Test" --level manager >/dev/null
  done
  for n in 2 3; do
    as_one db copy "$db" "Srv$n/Test!!$db" >/dev/null
  done
done
echo "three-server sample: $dest (srv1, srv2, srv3)"
