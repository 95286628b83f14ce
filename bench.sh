#!/usr/bin/env bash
# The benchmarks: Тальвира against the bare engine and other browsers.
# Builds what is missing into $BUILD_DIR (default build/), then runs every
# browser in a network namespace of its own (needs root) under its own Xvfb
# when there is no display. Prints one table; the figures go to
# $BUILD_DIR/bench/results.json as well. Options: --rounds N (default 7),
# --only talvira,floor,... , --no-tabs, --no-history, --load N (every round
# once more with N busy loops spinning beside each row), --pages-only (only
# Speedometer 3.1 and MotionMark, which take minutes a row), --pages LIST.
# GNOME Web and surf join when installed: apt-get install epiphany-browser surf
set -euo pipefail
cd "$(dirname "$0")"
build="${BUILD_DIR:-build}"
bash scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target bench
exec python3 bench/bench.py --build "$build" "$@"
