#!/usr/bin/env bash
# Installs what building and testing irprobe needs on a Debian/Ubuntu
# machine (idempotent: only missing packages are installed).
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
          g++-mingw-w64-x86-64-posix wine wine64 valgrind libpng-dev chromium
          zlib1g-dev libz-mingw-w64-dev libstb-dev
          python3 python3-numpy python3-pytest python3-h5py python3-matplotlib
          python3-venv python3-setuptools python3-wheel
          python3-nbformat python3-nbclient python3-nbconvert python3-ipykernel
          clang libfuzzer-14-dev libclang-rt-14-dev nlohmann-json3-dev
          time)  # /usr/bin/time for tools/bench-long.sh
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)  # the explorer's browser tests
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The npm dependencies of the node tests, installed from each lock file when
# missing or older than it: the browser tests' puppeteer-core (it downloads no
# browser), and the .ksy test's Kaitai Struct compiler, runtime and js-yaml.
for node_tests in browser ksy; do
  dir="$(dirname "$0")/../tests/$node_tests"
  if [ ! -f "$dir/node_modules/.package-lock.json" ] ||
     [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    npm ci --prefix "$dir" --no-audit --no-fund
  fi
done
