#!/usr/bin/env bash
# Runs the whole test suite N times over, from a clean build of its own, to
# show that no test fails now and then; with --load, beside one busy loop per
# CPU, as on a loaded machine.
#   scripts/soak.sh N [--load]
# Each run's log is kept in build-soak/soak-logs/; JOBS sets the build's jobs
# (one per CPU unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]] || [ $# -gt 2 ] || { [ $# -eq 2 ] && [ "$2" != --load ]; }; then
  echo "usage: scripts/soak.sh N [--load]" >&2
  exit 2
fi
dir=build-soak
bash scripts/setup.sh
rm -rf "$dir"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"${JOBS:-$(nproc)}"
mkdir -p "$dir/soak-logs"

busy=()
stop_busy() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop_busy EXIT
trap 'exit 130' INT TERM
if [ "${2:-}" = --load ]; then
  for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    busy+=($!)
  done
fi

declare -A failed_times=()
bad_runs=0
for run in $(seq "$runs"); do
  log="$dir/soak-logs/run-$run.log"
  if (cd "$dir" && ctest --output-on-failure --timeout 900) >"$log" 2>&1; then
    echo "run $run/$runs: all passed"
    continue
  fi
  bad_runs=$((bad_runs + 1))
  # ctest ends with "The following tests FAILED:" and one "  N - name (why)" line each.
  failures=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - //p')
  echo "run $run/$runs: failed (log: $log)"
  [ -n "$failures" ] || failures="(no test named; see the log)"
  while IFS= read -r line; do
    echo "    $line"
    name=${line%% (*}
    failed_times[$name]=$((${failed_times[$name]:-0} + 1))
  done <<<"$failures"
done

echo "summary: $runs runs${2:+ under load}, $bad_runs with failures"
for name in "${!failed_times[@]}"; do
  echo "    $name: failed in ${failed_times[$name]} of $runs"
done
[ "$bad_runs" -eq 0 ]
