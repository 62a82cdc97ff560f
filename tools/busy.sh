#!/usr/bin/env bash
# Runs a command while N CPU-bound processes keep the machine busy, as a
# developer's machine is with a build running beside the tests; the tests
# must pass all the same. Usage: tools/busy.sh N COMMAND [ARG...]
#   tools/busy.sh 2 ctest --preset ci -R '^(e2e_native|sim|relation_e2e)$'
set -u
[ $# -ge 2 ] || { echo "usage: tools/busy.sh N COMMAND [ARG...]" >&2; exit 2; }
n=$1; shift
case "$n" in ''|*[!0-9]*) echo "tools/busy.sh: N must be a whole number" >&2; exit 2 ;; esac
hogs=()
for _ in $(seq 1 "$n"); do
  (while :; do :; done) &
  hogs+=($!)
done
trap 'kill "${hogs[@]}" 2>/dev/null' EXIT
"$@"
