#!/usr/bin/env bash
# Runs the README's walk-through exactly as written (the shell block between the markers
# "<!-- walk-through -->" and "<!-- end of walk-through -->") against the programs of BUILD-DIR,
# in a scratch directory whose "build" is that build. Every command must succeed; whatever the
# block started (the server host) is stopped afterwards.
# Usage: scripts/run-readme-walkthrough.sh BUILD-DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

awk '/<!-- walk-through -->/ {inside = 1; next} /<!-- end of walk-through -->/ {inside = 0}
     inside && !/^```/ {print}' "$source_dir/README.md" > "$scratch/walkthrough.sh"
if ! grep -q vtool "$scratch/walkthrough.sh"; then
  echo "the README holds no walk-through" >&2
  exit 1
fi
ln -s "$build" "$scratch/build"

# Its own process group, so that nothing it started outlives it.
cd "$scratch"
set +e
setsid bash -e -o pipefail walkthrough.sh > output.txt 2>&1 &
group=$!
wait "$group"
status=$?
set -e
kill -TERM -- "-$group" 2>/dev/null || true
cat output.txt
[ "$status" -eq 0 ] || exit "$status"

# What the walk-through shows a reader: the view in order, the search, the signature, the mail.
expected=("document  Apfelernte | 7" "document  Grüße aus Köln | 12" "total      | 49" "2 hits"
          "verifies:  yes" "Welcome" "vrouter: running (pid")
for text in "${expected[@]}"; do
  if ! grep -qF -- "$text" output.txt; then
    echo "the walk-through did not show \"$text\"" >&2
    exit 1
  fi
done
