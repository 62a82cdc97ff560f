#!/bin/sh
# Runs the page script's pure modules under node's test runner (no browser);
# exits 77 (reported as skipped by CTest) when node is not installed.
cd "$(dirname "$0")" || exit 1
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not installed (tools/setup.sh installs it)"; exit 77
fi
exec node --test classify.test.js modules.test.js folder.test.js cells.test.js buckets.test.js range_plot.test.js
