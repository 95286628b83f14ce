#!/usr/bin/env bash
# Builds the browser and starts it. Run with sudo, it installs as root but
# builds and starts the browser as the user who called it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  bash scripts/setup.sh
  exec sudo -u "$SUDO_USER" -H \
    --preserve-env=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR,DBUS_SESSION_BUS_ADDRESS \
    bash scripts/run.sh
fi
if [ "$(id -u)" -eq 0 ]; then
  echo "Тальвира запущена от имени root: браузер безопаснее запускать от имени обычного пользователя." >&2
fi
bash scripts/build.sh
exec build/talvira
