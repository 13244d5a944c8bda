#!/usr/bin/env bash
# Makes the sample data directory of the transaction manager from the text files in sample/:
# identities (made here, never kept in the repository), the address book, the transaction
# database with its form and views, the library, the binder database and the file cabinet with
# their views, agents and documents, and pending requests saved and signed by their users.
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
as_user() { local user=$1; shift; "$vtool" --ini "$dest/$user.ini" "$@"; }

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
declare -A ids=([SERVER]=$server)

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

# The transaction database: anyone may write a request, the server carries them out.
database trans.vsf "Transactions" author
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

# The library: the checkout documents.
database library.vsf "Library" author
ids[LIBRARY_REPLICA]=$(replica_of library.vsf)
ids[CHECKOUT_DOC_UNID]=$(put_document library.vsf library-checkout.txt)

# The binder database.
database binders.vsf "Binders" author
ids[BINDERDB_REPLICA]=$(replica_of binders.vsf)
as_server design create binders.vsf "(BinderLookup)" --selection 'SELECT BinderID != ""' \
  --column BinderID --sorted --case-blind >/dev/null
as_server design create binders.vsf ServerProfileInfo --selection 'SELECT Form = "ServerProfile"' \
  --column Server --sorted --case-blind >/dev/null
put_document binders.vsf cabinet-server-profile.txt >/dev/null
put_document binders.vsf binder-contracts.txt >/dev/null

# The file cabinet: readers by default, Alice and Bob authors.
database cabinet.vsf "File cabinet" reader
for user in Alice Bob; do as_server acl add cabinet.vsf "$user/Test" author >/dev/null; done
ids[CABINET_REPLICA]=$(replica_of cabinet.vsf)
lookup_view() {
  as_server design create cabinet.vsf "$1" --selection "$2" --column "$3" --sorted --case-blind \
    >/dev/null
}
lookup_view DocLookup 'SELECT DocID != "" & IsProvisional != "1"' DocID
lookup_view BinderLookup 'SELECT BinderID != "" & IsProvisional != "1"' BinderID
lookup_view InternalAdmin 'SELECT Form = "GlobalProfile"' Form
lookup_view ServerProfileInfo 'SELECT Form = "ServerProfile"' Server
as_server agent create cabinet.vsf "$sample/designs/cabinet-agents.txt" >/dev/null
put_document cabinet.vsf cabinet-global-profile.txt >/dev/null
put_document cabinet.vsf cabinet-server-profile.txt >/dev/null
ids[MASTER_UNID]=$(put_document cabinet.vsf cabinet-master.txt)
ids[WORKING_COPY_UNID]=$(put_document cabinet.vsf cabinet-working-copy.txt)
ids[BINDER_UNID]=$(put_document cabinet.vsf cabinet-binder.txt)

# The pending requests, in the order the task carries them out, each saved and signed by its
# user ("# user:" and "# type:" lines of the file).
for file in "$sample"/requests/*.txt; do
  user=$(sed -n 's/^# user: *//p' "$file")
  type=$(sed -n 's/^# type: *//p' "$file")
  mapfile -t args < <(items_of "$file")
  as_user "$user" trans submit trans.vsf "$type" --server "$server" "${args[@]}" >/dev/null
done
echo "sample data directory: $dest"
