#!/usr/bin/env bash
# Builds the browser and starts it. The browser does not run as root: run
# with sudo, it installs as root but builds and starts the browser as the
# user who called it; run by root itself, it builds as root and starts the
# browser as the ordinary user setup.sh makes, on the same display.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  bash scripts/setup.sh
  exec sudo -u "$SUDO_USER" -H \
    --preserve-env=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR,DBUS_SESSION_BUS_ADDRESS \
    bash scripts/run.sh
fi
bash scripts/build.sh
if [ "$(id -u)" -ne 0 ]; then
  exec build/talvira
fi

user=talvira
if ! getent passwd "$user" >/dev/null; then
  echo "Нет пользователя $user, от имени которого запускается браузер: запустите scripts/setup.sh от имени root." >&2
  exec build/talvira
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "Нет дисплея X (переменная DISPLAY пуста): пользователю $user, от имени которого запускается браузер, передаётся только дисплей X." >&2
  exit 1
fi
echo "Тальвира запускается от имени пользователя $user: браузер не работает от имени root." >&2

# The user's own run folder and a copy of the display's cookie; root's are
# closed to it. Nothing of root's session (bus, Wayland socket) goes along.
run=$(mktemp -d "${TMPDIR:-/tmp}/talvira-run.XXXXXX")
trap 'rm -rf "$run"' EXIT
mkdir -m 700 "$run/runtime"
touch "$run/Xauthority"
xauth extract - "$DISPLAY" 2>/dev/null | xauth -q -f "$run/Xauthority" merge - 2>/dev/null || true
chmod 600 "$run/Xauthority"
chown -R "$user:" "$run"

program=$(realpath build/talvira)
# A copy where the user can reach it, when the working copy is closed to it
# (under /root, say); the program carries its resources inside.
if ! setpriv --reuid="$user" --regid="$user" --init-groups test -x "$program"; then
  install -m 755 "$program" "$run/talvira"
  program=$run/talvira
fi
keep=()
for name in LANG LANGUAGE LC_ALL LC_MESSAGES TERM TZ GDK_SCALE GDK_DPI_SCALE LIBGL_ALWAYS_SOFTWARE; do
  if [ -n "${!name:-}" ]; then keep+=("$name=${!name}"); fi
done
cd /
setpriv --reuid="$user" --regid="$user" --init-groups --reset-env \
  env "${keep[@]}" DISPLAY="$DISPLAY" XAUTHORITY="$run/Xauthority" XDG_RUNTIME_DIR="$run/runtime" \
  GDK_BACKEND=x11 dbus-run-session -- "$program"
