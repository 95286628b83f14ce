#!/usr/bin/env bash
# Runs one test program sealed off: its own X server and D-Bus session, and a
# private HOME and XDG folders that vanish afterwards.
#   TALVIRA_TEST_SCREEN  the X screen's size, 1920x1080 unless set
#   TALVIRA_TEST_WM      "openbox" to run the program under that window manager
set -eu
if [ "${1:-}" = --inside-x ]; then
  shift
  if [ "${TALVIRA_TEST_WM:-}" = openbox ]; then
    # The X server can still refuse a first client now and then: openbox
    # gets a few tries.
    tries=0
    openbox --sm-disable >"$HOME/openbox.log" 2>&1 &
    wm=$!
    # Ready once it has claimed the screen: _NET_SUPPORTING_WM_CHECK names its window.
    for _ in $(seq 300); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      if ! kill -0 $wm 2>/dev/null; then
        tries=$((tries + 1))
        [ $tries -lt 5 ] || { cat "$HOME/openbox.log" >&2; exit 1; }
        sleep 0.2
        openbox --sm-disable >"$HOME/openbox.log" 2>&1 &
        wm=$!
      fi
      sleep 0.05
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox never started" >&2; exit 1; }
    status=0
    "$@" || status=$?
    kill $wm 2>/dev/null || true
    wait $wm 2>/dev/null || true
    exit $status
  elif [ -n "${TALVIRA_TEST_WM:-}" ]; then
    echo "unknown window manager ${TALVIRA_TEST_WM}" >&2
    exit 1
  fi
  exec "$@"
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/talvira-test.XXXXXX")
trap 'rm -rf "$dir"' EXIT
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
       XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
screen=${TALVIRA_TEST_SCREEN:-1920x1080}
exec dbus-run-session -- xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" "$0" --inside-x "$@"
