# The installed tree: `cmake --install` with DESTDIR puts the program, its
# manual page, desktop entry, icons, README and licence where a Debian desktop
# looks for them; the program runs from there, the desktop entry validates,
# the icons show the tile (tests/package/icon_check.py) and the manual page
# renders.
# Usage: bash install_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
build=${1:?usage: install_test.sh BUILD_DIR}
# help2man and pamtopng made the manual page and the icons of the build.
e2e_require desktop-file-validate man help2man pamtopng rsvg-convert python3-pil
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$build" --prefix /usr/local >"$root.log" 2>&1 ||
  { cat "$root.log" >&2; e2e_fail "cmake --install failed"; }
rm -f "$root.log"

expect_file() {
  [ -f "$root/usr/local/$1" ] || e2e_fail "not installed: /usr/local/$1"
}
expect_file bin/domino
expect_file share/man/man1/domino.1.gz
expect_file share/applications/domino.desktop
icons="$root/usr/local/share/icons/hicolor"
for size in 32 64 128; do
  expect_file "share/icons/hicolor/${size}x${size}/apps/domino.png"
  "$E2E_PYTHON" "$here/icon_check.py" "$icons/${size}x${size}/apps/domino.png" "$size" ||
    e2e_fail "the $size px icon does not show the tile"
done
expect_file share/icons/hicolor/scalable/apps/domino.svg
for size in 64 128; do
  "$E2E_PYTHON" "$here/icon_check.py" "$icons/scalable/apps/domino.svg" "$size" ||
    e2e_fail "the scalable icon at $size px does not show the tile"
done
expect_file share/doc/domino/COPYING
expect_file share/doc/domino/copyright
cmp -s "$root/usr/local/share/doc/domino/COPYING" "$here/../../COPYING" ||
  e2e_fail "the installed licence differs from COPYING"
cmp -s "$root/usr/local/share/doc/domino/README.md" "$here/../../README.md" ||
  e2e_fail "the installed README differs from README.md"

version=$(env -u DISPLAY "$root/usr/local/bin/domino" --version)
[[ "$version" =~ ^domino\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || e2e_fail "--version printed '$version'"

desktop-file-validate "$root/usr/local/share/applications/domino.desktop" ||
  e2e_fail "the desktop entry does not validate"
grep -q '^Exec=.*domino -C' "$root/usr/local/share/applications/domino.desktop" ||
  e2e_fail "the desktop entry does not start the program in a folder of its own"

page=$(MANWIDTH=80 man -l "$root/usr/local/share/man/man1/domino.1.gz" 2>&1 | col -b)
for heading in NAME SYNOPSIS DESCRIPTION KEYS FILES "EXIT STATUS" EXAMPLES; do
  grep -q "^$heading" <<<"$page" || e2e_fail "the manual page has no $heading section"
done
grep -q -- '--directory' <<<"$page" || e2e_fail "the manual page does not list the options"
e2e_log "PASS"
