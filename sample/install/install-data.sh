# What the installer operations read in the sample, sourced by scripts/make-sample.sh once the
# transaction database's design is complete: the about and using notes of the transaction
# database, its template "avmtrans.vtf" (the transaction database's design, about and using
# notes included, and no documents), and the icon directory of the servers' web pages in their
# server documents. Uses make-sample.sh's as_server, database and items_of.
install_sample=$sample/install

for note in about using; do
  mapfile -t args < <(items_of "$install_sample/$note-trans.txt")
  as_server doc put trans.vsf "--$note" "${args[@]}" >/dev/null
done
# The template: made empty, then given every note of the transaction database but its documents
# (the access control list among them). A template of its own, not a replica.
database avmtrans.vtf "Transactions template" author
as_server db copy trans.vsf avmtrans.vtf --classes 0x7FFE >/dev/null

# Server documents: each server's entry of the address book's view "$ServersLookup" (its note
# id is the fourth column of an entry: position, "level N", note id, kind, ServerName).
while IFS= read -r line || [ -n "$line" ]; do
  case $line in ''|'#'*) continue ;; esac
  name=${line%%=/*} icons=/${line#*=/}
  note=$(as_server view names.vsf '$ServersLookup' --key "$name" --case-blind |
           awk '$5 == "document" {print $4; exit}')
  if [ -z "$note" ]; then
    echo "make-sample: server-icons.txt: no server document of $name in names.vsf" >&2
    exit 1
  fi
  as_server doc put names.vsf --note "$note" "HTTP_IconsDir=text:$icons" >/dev/null
done < "$install_sample/server-icons.txt"
