#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan+UBSan), runs every target
# once over its seed corpus and its kept regression inputs (one ctest test
# per target), then runs each target for a bounded time on a copy of its seed
# corpus under build/fuzz, so the repository is never written. A crash, a
# sanitizer report, a timeout or running out of memory fails the target; the
# input is kept under build/fuzz/fuzz-artifacts/<target>/ and its path is
# printed, to be copied into fuzz/regressions/<target>/.
# Ends with "fuzz: N passed, M failed": one count per regression test and
# one per timed target.
#
#   tools/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]   (default $IRPROBE_FUZZ_SECONDS or 50 s, every target)
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${IRPROBE_FUZZ_SECONDS:-50}}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_delegate fuzz_args fuzz_struct_scan fuzz_run_log fuzz_capture_dir)
jobs=$(nproc 2>/dev/null || echo 2)
build=build/fuzz
passed=0
failed=0

finish() {
  echo "fuzz: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}

if ! { cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$jobs"; }; then
  echo "build of preset fuzz failed"
  failed=1
  finish
fi

# (a) The seeds and every kept regression input, once each.
log=$(mktemp)
ctest --preset fuzz -j 2 --timeout 300 -R "^regress_($(IFS='|'; echo "${targets[*]}"))\$" 2>&1 | tee "$log"
line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
rm -f "$log"
if [ -n "$line" ]; then
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  fails=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - fails))
  failed=$((failed + fails))
else
  failed=$((failed + 1))
fi

# (b) Each target for a bounded time; what it finds stays in the build tree.
mkdir -p "$build/fuzz-tmp" "$build/fuzz-logs"
for t in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$t
  artifacts=$build/fuzz-artifacts/$t
  log=$build/fuzz-logs/$t.log
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$t"/* "$corpus"/
  echo "fuzzing $t for $seconds s (log: $log)"
  if TMPDIR=$PWD/$build/fuzz-tmp "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1; then
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -n 1)
    cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
    echo "$t: passed, ${runs:-?} executions, $cov, corpus $(find "$corpus" -type f | wc -l) inputs"
    passed=$((passed + 1))
  else
    echo "$t: FAILED"
    grep -E '^(==[0-9]+== ?ERROR|SUMMARY|.*runtime error|fuzz_[a-z_]+: )' "$log" | head -n 5
    for input in $(grep -oE "Test unit written to [^ ]+" "$log" | sed -E "s|Test unit written to ||"); do
      echo "  input kept: $input"
      echo "  to keep it as a regression case: mkdir -p fuzz/regressions/$t && cp $input fuzz/regressions/$t/"
    done
    failed=$((failed + 1))
  fi
done
finish
