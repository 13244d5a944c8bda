#!/usr/bin/env bash
# Installs a further server from the sample out of process, as the UNIX installer does: a new
# server's ID registered with the sample's certifier, its own data directory with a replica of
# the address book, then sample/install/install-server.pl (the module AVInst of this build) makes
# local design replicas of the sample server's transaction database and of its template, signs
# them and reads the sample server's icon directory. Checks each result on the new server's
# databases. Run by scripts/check-sample.sh on its sample data directory once its server has
# stopped; without the Perl module in the build it says so and checks nothing.
# Usage: scripts/check-sample-install.sh BUILD-DIR SAMPLE-RUN-DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
run=$(cd "$2" && pwd)
vtool=$build/vantra/vtool
blib=$build/install/AVInst/blib
if [ ! -e "$blib/arch/auto/AVInst/AVInst.so" ]; then
  echo "check-sample-install: this build has no Perl module AVInst; the installer is not checked" >&2
  exit 0
fi

existing="Srv1/Test"  # the sample server, as an installer's user names it
new=$run/install
rm -rf "$new"
mkdir -p "$new/data"
"$vtool" --ini "$run/VANTRA.INI" id create-server "$new/data/server.id" --name NewSrv \
  --certifier "$run/data/cert.id" --register --no-password >/dev/null
cat > "$new/VANTRA.INI" <<END
Directory=data
ServerName=CN=NewSrv/O=Test
ServerKeyFileName=server.id
Server.$existing=$run/data
END
as_new() { "$vtool" --ini "$new/VANTRA.INI" "$@"; }
as_new db copy "$existing!!names.vsf" names.vsf >/dev/null

failures=0
fail() { echo "check-sample-install: $*" >&2; failures=$((failures + 1)); }

# A sanitizer build's module needs the sanitizers' runtimes first in perl's process, and perl
# leaves its memory to the end of the process on purpose.
preload=()
if grep -qx 'ARCHIVON_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  cc=$(sed -n 's/^CMAKE_C_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  preload=(env "LD_PRELOAD=$("$cc" -print-file-name=libasan.so):$("$cc" -print-file-name=libubsan.so)"
           ASAN_OPTIONS=detect_leaks=0)
fi
out=$(VANTRA_INI=$new/VANTRA.INI "${preload[@]}" perl -I "$blib/lib" -I "$blib/arch" \
        "$source_dir/sample/install/install-server.pl" "$existing" 2>&1) ||
  fail "the installer failed: $out"
grep -qx '  this server: CN=NewSrv/O=Test' <<< "$out" || fail "the ID in use is not named: $out"
icons=$(sed -n 's|^CN=Srv1/O=Test=||p' "$source_dir/sample/install/server-icons.txt")
grep -qxF "  icon directory: $icons" <<< "$out" || fail "no icon directory $icons: $out"

for db in trans.vsf avmtrans.vtf; do
  [ "$(as_new db replica "$db")" = "$("$vtool" --ini "$run/VANTRA.INI" db replica "$db")" ] ||
    fail "$db is no replica of the sample server's"
  [ "$(as_new doc list "$db" --class 1 --json)" = "[]" ] || fail "$db holds documents"
  [ -n "$(as_new doc list "$db" --class 0x0C --json | grep -o noteId)" ] ||
    fail "$db has no forms or views"
  # The design, the about and the using notes are signed by the new server.
  for class in 0x0004 0x0008 0x0002 0x0100; do
    notes=$(as_new doc list "$db" --class "$class" | awk 'NR > 1 {print $1}')
    [ -n "$notes" ] || fail "$db has no note of class $class"
    for note in $notes; do
      shown=$(as_new sign --show "$db" "$note")
      grep -q 'signer: *CN=NewSrv/O=Test' <<< "$shown" && grep -q 'verifies: *yes' <<< "$shown" ||
        fail "$db note $note (class $class) is not signed by the new server: $shown"
    done
  done
done

if ((failures)); then
  echo "check-sample-install: $failures failures" >&2
  exit 1
fi
echo "The installer made and signed the transaction database and its template of $existing."
