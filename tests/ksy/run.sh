#!/bin/sh
# Runs the .ksy test with node's test runner; exits 77 (reported as skipped by
# CTest) when node or the npm dependencies are not installed.
cd "$(dirname "$0")" || exit 1
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not installed (tools/setup.sh installs it)"; exit 77
fi
if [ ! -f node_modules/kaitai-struct-compiler/package.json ]; then
  echo "SKIPPED: tests/ksy/node_modules is missing (run tools/setup.sh, or npm ci --prefix tests/ksy)"; exit 77
fi
exec node --test ksy.test.js
