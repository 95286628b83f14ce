#!/usr/bin/env bash
# Builds the browser and its tests and runs them; each test program gets its
# own X server, D-Bus session and private home folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh all
cd build
ctest --output-on-failure --timeout 900
