#!/usr/bin/env bash
# Sets everything up and runs irprobe's main job against the simulated
# camera: the default run (24 pairs, 6000 ms warm-up, boundaries 30/44/37)
# into ./capture, with the report in ./capture/report.txt.
# With --windows, runs irprobe.exe under wine (tools/wine-run.sh and its
# prefix) instead of the native build. When the run fails, the script stops
# with the run's exit code and builds no page.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
mkdir -p capture
run_status=0
if [ "${1:-}" = "--windows" ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target irprobe irsim_default_thermal irsim_default_core
  (cd capture && IRPROBE_WINE_LIBDIR="$PWD/../build/windows/simlib/default" \
     ../tools/wine-run.sh ../build/windows/irprobe.exe . | tr -d '\r' > report.txt) || run_status=$?
else
  cmake --preset native >/dev/null
  cmake --build --preset native --target irprobe irsim_default_thermal irsim_default_core
  (cd capture && LD_LIBRARY_PATH="$PWD/../build/native/simlib/default" ../build/native/irprobe . > report.txt) \
    || run_status=$?
fi
tail -n 5 capture/report.txt
if [ "$run_status" -ne 0 ]; then
  echo "irprobe failed with exit code $run_status (its output is in ./capture/report.txt); no page was built" >&2
  exit "$run_status"
fi
echo "capture: $(ls capture | wc -l) files in ./capture, report in ./capture/report.txt"
# The capture as one HTML page (irprobe-report is built natively either way).
cmake --preset native >/dev/null
cmake --build --preset native --target irprobe-report
build/native/report/irprobe-report capture capture/report.txt -o capture/report.html
echo "page: open file://$PWD/capture/report.html in a browser"
