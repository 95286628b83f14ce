#!/usr/bin/env bash
# Installs what is missing and builds into build/: the program and its
# compiled content filters, or with `all` everything, the tests and
# benchmarks too (scripts/test.sh asks so).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "${1:-}" = all ]; then
  cmake --build build -j"$(nproc)"
else
  cmake --build build -j"$(nproc)" --target talvira content_filters
fi
