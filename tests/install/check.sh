#!/usr/bin/env bash
# Checks what the browser puts on a system: check.sh WHAT SOURCE_DIR BUILD_DIR,
# WHAT being desktop-entry, metainfo, installed-files, icons or package.
set -euo pipefail
what=$1 src=$2 build=$3
id=org.example.Talvira
entry=$src/data/$id.desktop
metainfo=$src/data/$id.metainfo.xml
expected=$src/tests/install/expected-files.txt

tmp=$(mktemp -d "${TMPDIR:-/tmp}/talvira-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Width and height from a PNG's IHDR chunk, as "WxH".
png_size() {
  [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$1 is not a PNG"
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'
}

install_into() {
  DESTDIR=$1 cmake --install "$build" --prefix /usr >/dev/null
}

entry_key() { sed -n "s/^$1=//p" "$2"; }

case $what in
desktop-entry)
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
  # The program takes no arguments: an entry that offered to open files or
  # links would have them dropped.
  [ "$(entry_key Exec "$entry")" = talvira ] || fail "Exec is not plain 'talvira'"
  ! grep -q '^MimeType' "$entry" || fail "the entry declares MIME types"
  [ "$(entry_key Icon "$entry")" = "$id" ] || fail "Icon is not $id"
  [ "$(entry_key Name "$entry")" = Тальвира ] || fail "Name is not Тальвира"
  ;;
metainfo)
  # As a user or a software centre validates it: with the network. It names
  # no web address for validation to fetch (a screenshot's, say), so the
  # check needs no network and passes with one.
  ! grep -Eq 'https?://' "$metainfo" || fail "the metainfo names a web address: $(grep -Eo 'https?://[^<"]*' "$metainfo" | head -1)"
  appstreamcli validate --strict "$metainfo" || fail "appstreamcli validate"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "the metainfo does not launch $id.desktop"
  ;;
installed-files)
  install_into "$tmp/root"
  (cd "$tmp/root" && find . -type f -o -type l | sed 's#^\./##' | LC_ALL=C sort) > "$tmp/list"
  diff -u "$expected" "$tmp/list" || fail "installed files differ from $expected"
  [ -x "$tmp/root/usr/bin/talvira" ] || fail "talvira is not executable"
  # Debian's machine-readable format: its header, and a copyright holder and
  # a license for every group of files, each license's text given once.
  copyright=$tmp/root/usr/share/doc/talvira/copyright
  [ "$(head -1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
    || fail "the copyright file is not in Debian's machine-readable format"
  awk -v RS= '
    /^Files:/ && !(/\nCopyright:/ && /\nLicense:/) { print "a Files paragraph without Copyright or License"; bad = 1 }
    /^Files:/ { n = split($0, l, "\n"); for (i = 1; i <= n; i++) if (l[i] ~ /^License:/) { sub(/^License: */, "", l[i]); gsub(/ and | or /, "\n", l[i]); m = split(l[i], names, "\n"); for (j = 1; j <= m; j++) used[names[j]] = 1 } }
    /^License: [^\n]*\n / { sub(/^License: */, ""); sub(/\n.*/, ""); given[$0] = 1 }
    END { for (name in used) if (!(name in given)) { print "no text for the license " name; bad = 1 } exit bad }
  ' "$copyright" || fail "the copyright file is incomplete"
  ;;
icons)
  install_into "$tmp/root"
  apps=$tmp/root/usr/share/icons/hicolor
  found=0
  for png in "$apps"/*/apps/$id.png; do
    [ -f "$png" ] || continue
    size=$(basename "$(dirname "$(dirname "$png")")")
    # NxN@2 holds the NxN icon for scale-2 screens: twice the pixels.
    case $size in
      *@2) n=${size%%x*}; size=$((n * 2))x$((n * 2)) ;;
    esac
    [ "$(png_size "$png")" = "$size" ] || fail "$png is $(png_size "$png"), not $size"
    found=$((found + 1))
  done
  [ $found -ge 1 ] || fail "no PNG icon installed"
  [ -f "$apps/32x32/apps/$id.png" ] || fail "no 32x32 icon"
  # The window asks the theme for 48×48 too; without a bitmap there it would
  # load the SVG renderer at every start.
  [ -f "$apps/48x48/apps/$id.png" ] || fail "no 48x48 icon"
  for size in 32x32@2 48x48@2; do
    [ -f "$apps/$size/apps/$id.png" ] || fail "no $size icon"
  done
  svg=$apps/scalable/apps/$id.svg
  cmp -s "$svg" "$src/resources/icons/talvira.svg" || fail "the scalable icon is not the program icon"
  rsvg-convert --width=32 --height=32 --output="$tmp/render.png" "$svg" || fail "$svg does not render"
  ;;
package)
  (cd "$build" && cpack -G DEB -B "$tmp/out" >/dev/null) || fail "cpack"
  debs=("$tmp"/out/talvira_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single talvira_*.deb"
  deb=${debs[0]}
  [ "$(dpkg-deb -f "$deb" Package)" = talvira ] || fail "package name"
  depends=$(dpkg-deb -f "$deb" Depends)
  for need in libwebkit2gtk-4.1-0 libgtkmm-3.0-1v5 libpsl5 fonts-liberation2 librsvg2-common; do
    grep -Eq "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends lacks $need: $depends"
  done
  # What pages need comes along unless recommends are declined: the codecs,
  # an emoji font and a CJK font, each one the archive has.
  recommends=$(dpkg-deb -f "$deb" Recommends)
  for need in gstreamer1.0-libav gstreamer1.0-plugins-bad fonts-noto-color-emoji "fonts-wqy-microhei | fonts-noto-cjk"; do
    grep -Fq "$need" <<<"$recommends" || fail "Recommends lacks $need: $recommends"
  done
  # The filter lists come only when asked for: their packages recommend a
  # browser, which apt would bring along through a Depends or a Recommends.
  suggests=$(dpkg-deb -f "$deb" Suggests)
  grep -Fq "webext-ublock-origin-firefox" <<<"$suggests" || fail "Suggests lacks the filter lists: $suggests"
  ! grep -q "webext-ublock-origin" <<<"$depends, $recommends" || fail "the filter lists would bring a browser along"
  for name in $(tr ',|' '  ' <<<"$recommends $suggests"); do
    [ -n "$(apt-cache policy "$name" | sed -n 's/^ *Candidate: //p' | grep -v '(none)')" ] \
      || fail "the archive has no $name"
  done
  # The filters are compiled at install and whenever the lists change.
  dpkg-deb -e "$deb" "$tmp/control"
  grep -q "talvira-compile-filters /var/cache/talvira/content-filters" "$tmp/control/postinst" \
    || fail "the postinst does not compile the filters"
  grep -q "^interest-noawait /usr/share/mozilla/extensions/" "$tmp/control/triggers" \
    || fail "no trigger on the lists of uBlock Origin"
  dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's#^\./##' | LC_ALL=C sort > "$tmp/list"
  diff -u "$expected" "$tmp/list" || fail "the package's files differ from $expected"
  # apt must be able to satisfy every dependency from what the archive offers.
  apt-get install --simulate --no-install-recommends "$deb" >"$tmp/apt.log" 2>&1 \
    || { cat "$tmp/apt.log" >&2; fail "apt cannot install $deb"; }
  ;;
*)
  fail "unknown check $what"
  ;;
esac
echo "ok: $what"
