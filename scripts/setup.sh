#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need, from Debian's packages.
# Safe to run again: it installs only what is missing. Run by root, it also
# makes the ordinary user the browser is started as.
set -euo pipefail

packages=(
  build-essential cmake pkg-config gettext
  libgtkmm-3.0-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev-bin libpsl-dev
  # ICU for showing addresses: the IDNA and script data the engine uses too.
  libicu-dev
  libgtest-dev googletest
  librsvg2-common fonts-liberation2
  # What pages need of the system: the codecs sites serve (H.264/AAC, and
  # VP9/Opus in media source streams), and fonts for emoji and for Chinese,
  # Japanese and Korean. The engine only recommends the codecs.
  gstreamer1.0-libav gstreamer1.0-plugins-bad gstreamer1.0-gl
  fonts-noto-color-emoji fonts-wqy-microhei
  xvfb xauth dbus dbus-x11 xdotool x11-utils openbox
  # Keyboard layouts set in the tests' X servers, and keys pressed there;
  # the window manager's close message, sent by a test as a close box does.
  x11-xkb-utils xkb-data libxtst-dev libx11-dev
  gnutls-bin
  # A PKCS#11 token in software for the tests of certificates on tokens:
  # softhsm2-util makes the token, gnutls-bin's p11tool fills it.
  softhsm2
  # gcr's certificate viewer for the lock's «Показать сертификат», and gcr
  # itself for that viewer's Russian words.
  libgcr-3-dev gcr
  hunspell-ru hunspell-en-us
  # The filter lists for blocking ads and trackers and warning of dangerous
  # sites (the package only recommends Firefox).
  webext-ublock-origin-firefox
  python3 iproute2 util-linux
  desktop-file-utils appstream librsvg2-bin dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The browser does not run as root. Where everything runs as root (CI, a
# bare machine), run.sh, the tests and the benchmarks start it as this
# ordinary user instead: no password, no login shell, a home of its own.
user=talvira
if [ "$(id -u)" -eq 0 ] && ! getent passwd "$user" >/dev/null; then
  useradd --system --user-group --create-home --home-dir "/home/$user" \
    --shell /usr/sbin/nologin --comment "Talvira browser" "$user"
fi
