#!/usr/bin/env bash
# The long-capture benchmark: for each pair count, a synthetic 320 x 240
# capture (irprobe-synth) in a temporary directory, then over R runs the page
# build's wall time and peak memory, the page's size and the time until its
# first change grid exists in headless Chromium, against the floor of reading
# the capture's files once in the same run. The capture is deleted afterwards.
#
# usage: tools/bench-long.sh [-r RUNS] [PAIRS...]      (default: -r 3 1000 10000)
#   IRPROBE_REPORT_ARGS   extra options for irprobe-report (e.g. "--link"), word-split
#   IRPROBE_BUILD         an existing build directory to take the programs from
#                         (default: build/native, built here with the native preset)
#   BENCH_TMP             where the captures go (default /tmp; 10,000 pairs need ~13.5 GB)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
while getopts "r:h" opt; do
  case "$opt" in
    r) runs="$OPTARG" ;;
    *) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000)
case "$runs" in ''|*[!0-9]*|0) echo "bench-long: -r takes a positive number of runs, not '$runs'" >&2; exit 2 ;; esac
for n in "${counts[@]}"; do
  case "$n" in ''|*[!0-9]*|0) echo "bench-long: a pair count must be a positive number, not '$n'" >&2; exit 2 ;; esac
done
[ -x /usr/bin/time ] || { echo "bench-long: /usr/bin/time is missing (tools/setup.sh installs it)" >&2; exit 1; }
read -r -a report_args <<< "${IRPROBE_REPORT_ARGS:-}"

build="${IRPROBE_BUILD:-}"
if [ -z "$build" ]; then
  build=build/native
  cmake --preset native >/dev/null
  cmake --build --preset native --target irprobe-synth irprobe-report >/dev/null
fi
synth="$build/tests/synth/irprobe-synth"
report="$build/report/irprobe-report"
for p in "$synth" "$report"; do [ -x "$p" ] || { echo "bench-long: $p is not built" >&2; exit 1; }; done
grid_ok=1
if [ ! -d tests/browser/node_modules ] || ! command -v node >/dev/null; then
  grid_ok=0
  echo "bench-long: no node or tests/browser/node_modules (npm ci --prefix tests/browser): first grid not measured" >&2
fi

tmp_root="${BENCH_TMP:-/tmp}"
work=""
cleanup() { [ -z "$work" ] || rm -rf "$work"; }
trap cleanup EXIT

# min and max of the numbers on standard input.
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo, hi }'; }
# Arithmetic on decimals: calc FORMAT EXPRESSION a [b [c]] (the expression names a, b, c).
calc() { awk -v a="$3" -v b="${4:-0}" -v c="${5:-0}" "BEGIN { printf \"$1\", $2 }"; }

rows=()
for n in "${counts[@]}"; do
  work="$(mktemp -d "$tmp_root/irprobe-bench-long-XXXXXX")"
  # One pair's bytes (and its share of the report) times the count, and room
  # for a page as large as the capture.
  "$synth" "$work/probe" 1 >/dev/null
  per_pair=$(du -sb "$work/probe" | cut -f1)
  rm -rf "$work/probe"
  need=$((per_pair * n * 2))
  avail=$(df --output=avail -B1 "$tmp_root" | tail -1 | tr -d ' ')
  if [ "$avail" -lt "$need" ]; then
    echo "bench-long: $n pairs need about $((need >> 30)) GiB in $tmp_root (the capture and its page), only $((avail >> 30)) GiB are free; set BENCH_TMP or give fewer pairs" >&2
    exit 1
  fi
  cap="$work/capture"
  echo "bench-long: $n pairs: writing the capture ($(((per_pair * n) >> 20)) MiB) in $cap" >&2
  "$synth" "$cap" "$n" >/dev/null

  floors=() builds=() peaks=()
  for ((r = 1; r <= runs; ++r)); do
    start=$(date +%s.%N)
    find "$cap" -name 'pair_*' -print0 | xargs -0 cat > /dev/null
    floors+=("$(calc %.2f 'b - a' "$start" "$(date +%s.%N)")")
    /usr/bin/time -f '%e %M' -o "$work/time.txt" \
      "$report" "${report_args[@]}" "$cap" "$cap/report.txt" -o "$work/page.html" >/dev/null
    read -r secs kb < "$work/time.txt"
    builds+=("$secs")
    peaks+=("$kb")
    echo "bench-long: $n pairs, run $r: floor ${floors[-1]} s, build $secs s, peak $((kb >> 10)) MiB" >&2
  done
  page_mb=$(calc %.1f 'a / 1e6' "$(stat -c %s "$work/page.html")")
  grid="n/a"
  if [ "$grid_ok" = 1 ]; then
    read -r glo ghi < <(node tests/browser/first_grid.js "$work/page.html" "$runs" | range)
    grid="$glo–$ghi"
  fi
  read -r blo bhi < <(printf '%s\n' "${builds[@]}" | range)
  read -r flo _ < <(printf '%s\n' "${floors[@]}" | range)
  read -r _ phi < <(printf '%s\n' "${peaks[@]}" | range)
  per=$(calc %.1f 'a * 1000 / b' "$blo" "$n")
  ratio=$(calc %.1f 'a / b' "$blo" "$flo")
  rows+=("| $n | $blo–$bhi | $per | $ratio× (floor $flo s) | $((phi >> 10)) | $page_mb | $grid |")
  echo "bench-long: $n pairs: deleting the capture" >&2
  rm -rf "$work"
  work=""
done

echo "| pairs | page build s (min–max) | ms per pair | to the floor | peak MiB | page MB | first grid ms |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
