#!/usr/bin/env bash
# Makes the sample data directory of the transaction manager from the text files in sample/:
# identities (made here, never kept in the repository), the address book, the transaction
# database with its form and views, the library, the binder database, the file cabinet and the
# draft database with their views, agents and documents (drafts under review and approval, their
# status documents), and pending requests saved and signed by their users.
# Usage: scripts/make-sample.sh BUILD-DIR DESTINATION   (DESTINATION must not exist yet)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
dest=$2
if [ -e "$dest" ]; then
  echo "make-sample: $dest exists already" >&2
  exit 1
fi
vtool=$build/vantra/vtool
sample=$source_dir/sample
server="CN=Srv1/O=Test"

mkdir -p "$dest/data"
dest=$(cd "$dest" && pwd)
cat > "$dest/VANTRA.INI" <<END
; The sample server: its data directory, name and ID; the server host runs the transaction
; manager and the mail router.
Directory=data
ServerName=$server
ServerKeyFileName=server.id
ServerTasks=avmtran,vrouter
MailRouterIntervalMs=500
AVMTransDB=trans.vsf
AVMTransPollingInterval=2
AVMTransSaveOnSuccess=Yes
AVMTransShowStatus=Yes
END
# One settings file per user: same data directory, the user's ID, so that a request is saved and
# signed by its user.
for user in alice bob; do
  printf 'Directory=data\nServerName=%s\nKeyFileName=%s.id\n' "$server" "$user" > "$dest/$user.ini"
done

as_server() { "$vtool" --ini "$dest/VANTRA.INI" "$@"; }
# "server" stands for the server itself, which signs its own requests.
as_user() {
  local user=$1; shift
  if [ "$user" = server ]; then as_server "$@"; else "$vtool" --ini "$dest/$user.ini" "$@"; fi
}

# Identities: the certifier O=Test, the server Srv1, the users Alice and Bob (in names.vsf).
as_server id create-certifier "$dest/data/cert.id" --org Test --no-password >/dev/null
as_server id create-server "$dest/data/server.id" --name Srv1 --certifier "$dest/data/cert.id" \
  --register --no-password >/dev/null
for user in Alice Bob; do
  lower=$(echo "$user" | tr 'A-Z' 'a-z')
  as_server id create-user "$dest/data/$lower.id" --name "$user" \
    --certifier "$dest/data/cert.id" --register --no-password >/dev/null
  as_server mail create-file "mail/$lower.vsf" --owner "$user/Test" >/dev/null
done
as_server design create names.vsf '$ServersLookup' --selection 'SELECT Form = "Server"' \
  --column ServerName --sorted --case-blind >/dev/null

replica_of() { as_server db replica "$1"; }
# NOW: when the requests are made (their RequestDate).
declare -A ids=([SERVER]=$server [NOW]=$(date -u +%Y-%m-%dT%H:%M:%SZ))

# Fills in {{NAME}} from the ids made so far and prints one argument a line.
items_of() {
  local line name
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in ''|'#'*) continue ;; esac
    for name in "${!ids[@]}"; do line=${line//\{\{$name\}\}/${ids[$name]}}; done
    if [[ $line == *'{{'* ]]; then
      echo "make-sample: $1: no value for $line" >&2
      return 1
    fi
    printf '%s\n' "$line"
  done < "$1"
}
# Saves the document a file describes; prints its universal id.
put_document() {
  local db=$1 file=$sample/documents/$2 args
  mapfile -t args < <(items_of "$file")
  as_server doc put "$db" "${args[@]}" | awk '{print $NF}'
}
database() {
  as_server db create "$1" --title "$2" >/dev/null
  as_server acl update "$1" "-Default-" --level "$3" >/dev/null
}

# Alice administers Archivon here (Manager of the transaction database and the cabinets, Editor
# of the library); Bob is an author of the cabinet.
# The transaction database: anyone may write a request, the server carries them out.
database trans.vsf "Transactions" author
as_server acl add trans.vsf "Alice/Test" manager >/dev/null
as_server form create trans.vsf "$sample/designs/trans-forms.txt" >/dev/null
for view in PendingTransactions 'SELECT Form = "TransactionForm" & Status = "Pending"' \
            FailedRetryTransactions 'SELECT Status = "FailedRetry"'; do
  if [ -z "${title:-}" ]; then title=$view; continue; fi
  as_server design create trans.vsf "$title" --selection "$view" \
    --column '@Created' --sorted --title Created --column TransType --title Type \
    --column IntendedServer --title Server >/dev/null
  title=
done
as_server design create trans.vsf "Requests" --selection 'SELECT TransType != ""' \
  --column '@Created' --sorted --title Created --column TransType --title Type \
  --column Status --title Status --column ErrorMessage --title Message >/dev/null

# Another server's archive (only its replica id: a stub of it is made here) and an old archive
# copy, for a DeleteReplica request.
ids[ARCHIVE_REPLICA]=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n' | tr 'a-f' 'A-F')
database oldarchive.vsf "Old archive" reader
as_server acl add oldarchive.vsf "Alice/Test" manager >/dev/null
ids[OLDARCHIVE_REPLICA]=$(replica_of oldarchive.vsf)
# The handbook, a small database sent as an attachment to be copied; kept outside the data
# directory.
mkdir -p "$dest/files"
as_server db create "$dest/files/handbook.vsf" --title "Handbook" >/dev/null
as_server doc put "$dest/files/handbook.vsf" "Subject=text:Welcome to the team" >/dev/null

# The library: the checkout documents and the navigation documents of the cabinets.
database library.vsf "Library" author
as_server acl add library.vsf "Alice/Test" editor >/dev/null
as_server form create library.vsf "$sample/designs/profile-forms.txt" >/dev/null
as_server design create library.vsf "(NavigationByCabinet)" --selection 'SELECT Form = "Navigation"' \
  --column FilecabUNID --sorted --case-blind --column LibraryServer --sorted --case-blind >/dev/null
ids[LIBRARY_REPLICA]=$(replica_of library.vsf)
ids[CHECKOUT_DOC_UNID]=$(put_document library.vsf library-checkout.txt)

# A cabinet database ($1): the profile forms and the views the transactions look documents up in.
cabinet_design() {
  as_server form create "$1" "$sample/designs/profile-forms.txt" >/dev/null
  lookup_view "$1" InternalAdmin 'SELECT Form = "GlobalProfile"' Form
  lookup_view "$1" ServerProfileInfo 'SELECT Form = "ServerProfile"' Server
}
lookup_view() {
  as_server design create "$1" "$2" --selection "$3" --column "$4" --sorted --case-blind >/dev/null
}

# Cabinet 1: the binder database and the document database (the file cabinet): readers by
# default, Bob an author, Alice the manager.
database binders.vsf "Binders" reader
database cabinet.vsf "File cabinet" reader
for db in binders.vsf cabinet.vsf; do
  as_server acl add "$db" "Alice/Test" manager >/dev/null
  as_server acl add "$db" "Bob/Test" author >/dev/null
  cabinet_design "$db"
done
ids[BINDERDB_REPLICA]=$(replica_of binders.vsf)
ids[CABINET_REPLICA]=$(replica_of cabinet.vsf)
lookup_view binders.vsf "(BinderLookup)" 'SELECT BinderID != ""' BinderID
put_document binders.vsf binder-global-profile.txt >/dev/null
put_document binders.vsf cabinet-server-profile.txt >/dev/null
put_document binders.vsf server-profile-srv3.txt >/dev/null
put_document binders.vsf binder-contracts.txt >/dev/null
put_document library.vsf library-navigation.txt >/dev/null

lookup_view cabinet.vsf DocLookup 'SELECT DocID != "" & IsProvisional != "1"' DocID
lookup_view cabinet.vsf BinderLookup 'SELECT BinderID != "" & IsProvisional != "1"' BinderID
as_server agent create cabinet.vsf "$sample/designs/cabinet-agents.txt" >/dev/null
put_document cabinet.vsf cabinet-global-profile.txt >/dev/null
put_document cabinet.vsf cabinet-server-profile.txt >/dev/null
put_document cabinet.vsf server-profile-srv3.txt >/dev/null
ids[MASTER_UNID]=$(put_document cabinet.vsf cabinet-master.txt)
ids[WORKING_COPY_UNID]=$(put_document cabinet.vsf cabinet-working-copy.txt)
ids[BINDER_UNID]=$(put_document cabinet.vsf cabinet-binder.txt)

# Cabinet 2, whose replicas on this server a DeleteFileCabinetReplica request deletes.
database binders2.vsf "Binders 2" reader
database cabinet2.vsf "File cabinet 2" reader
ids[BINDERDB2_REPLICA]=$(replica_of binders2.vsf)
ids[CABINET2_REPLICA]=$(replica_of cabinet2.vsf)
for db in binders2.vsf cabinet2.vsf; do
  as_server acl add "$db" "Alice/Test" manager >/dev/null
  cabinet_design "$db"
  put_document "$db" cabinet2-global-profile.txt >/dev/null
  put_document "$db" cabinet2-server-profile.txt >/dev/null
  put_document "$db" cabinet2-master-profile.txt >/dev/null
done

# The draft database of cabinet 1: drafts under review and approval with their routing and
# life-cycle items, the workflow and mail agents, the global profile naming the library, and
# this server's profile as the master. Bob, an author, completes his turns; Alice, an editor,
# also changes the lists and calls workflows off. The library keeps the drafts' status documents.
database drafts.vsf "Drafts" reader
as_server acl add drafts.vsf "Alice/Test" editor >/dev/null
as_server acl add drafts.vsf "Bob/Test" author >/dev/null
cabinet_design drafts.vsf
as_server agent create drafts.vsf "$sample/designs/draft-agents.txt" >/dev/null
ids[DRAFTS_REPLICA]=$(replica_of drafts.vsf)
put_document drafts.vsf draft-global-profile.txt >/dev/null
put_document drafts.vsf cabinet-server-profile.txt >/dev/null
draft_number=0
for draft in review-serial review-reviewers approval-serial approval-parallel review-cancelled \
             approval-cancelled; do
  draft_number=$((draft_number + 1))
  ids[DR${draft_number}_UNID]=$(put_document drafts.vsf "draft-$draft.txt")
done
lookup_view library.vsf StatusDocByID 'SELECT Form = "StatusDoc"' DocID
for file in "$sample"/documents/library-status-*.txt; do
  put_document library.vsf "$(basename "$file")" >/dev/null
done

# What the installer operations read: the template "avmtrans.vtf", the about and using notes,
# the servers' icon directories.
source "$sample/install/install-data.sh"

# The pending requests, in the order the task carries them out, each saved and signed by its
# user ("# user:" and "# type:" lines of the file).
for file in "$sample"/requests/*.txt; do
  user=$(sed -n 's/^# user: *//p' "$file")
  type=$(sed -n 's/^# type: *//p' "$file")
  mapfile -t args < <(items_of "$file")
  attachment=$(sed -n 's/^# attach: *//p' "$file")
  [ -n "$attachment" ] && args+=(--attach "$dest/files/$attachment")
  as_user "$user" trans submit trans.vsf "$type" --server "$server" "${args[@]}" >/dev/null
done
# The ids made here, for people and for the end-to-end check.
for name in "${!ids[@]}"; do echo "$name=${ids[$name]}"; done | sort > "$dest/sample-ids.txt"
echo "sample data directory: $dest"
