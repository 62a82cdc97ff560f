#!/bin/sh
# Runs the explorer's browser tests with node's test runner; exits 77 (reported
# as skipped by CTest) when node or the npm dependencies are not installed.
cd "$(dirname "$0")" || exit 1
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not installed (tools/setup.sh installs it)"; exit 77
fi
if [ ! -f node_modules/puppeteer-core/package.json ]; then
  echo "SKIPPED: tests/browser/node_modules is missing (run tools/setup.sh, or npm ci --prefix tests/browser)"; exit 77
fi
# The files to run: those given, else the explorer's own.
if [ $# -gt 0 ]; then exec node --test "$@"; fi
exec node --test explorer.test.js phases.test.js bad_input.test.js first_screen.test.js scale.test.js
