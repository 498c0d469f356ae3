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
e2e_require desktop-file-validate man groff col help2man pamtopng rsvg-convert python3-pil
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

# The page as groff renders it: each example command whole on a line of its
# own (as packaging/domino.h2m gives them), the help's own examples left out.
rendered=$(gzip -dc "$root/usr/local/share/man/man1/domino.1.gz" | groff -man -Tutf8 2>/dev/null | col -b)
section() {
  # The lines of section $1, up to the next heading.
  awk -v heading="$1" '$0 == heading { inside = 1; next } /^[A-Z]/ { inside = 0 } inside' <<<"$rendered"
}
examples=$(section EXAMPLES)
mapfile -t commands < <(sed -n '/^\[EXAMPLES\]/,/^\[/{s/^\.B //p}' "$here/../../packaging/domino.h2m" | sed 's/\\-/-/g')
[ ${#commands[@]} -ge 3 ] || e2e_fail "packaging/domino.h2m has ${#commands[@]} examples"
for command in "${commands[@]}"; do
  grep -qxF "       $command" <<<"$examples" || e2e_fail "EXAMPLES does not show '$command' on a line of its own: $examples"
done
command_lines=$(grep -c '^       [^ ]' <<<"$examples" || true)
[ "$command_lines" -eq ${#commands[@]} ] ||
  e2e_fail "EXAMPLES has $command_lines command lines for ${#commands[@]} commands: $examples"
# FILES names every file kind, in the order an export writes them, and the settings.
files=$(section FILES)
position=0
for name in dom4_UL.bmp dom1_UL.bmp dom1_UL.svg dom1_UL.nc dom1_UL.ngc dom1_UL.dxf domino.set; do
  at=$(grep -n -m 1 -F "$name" <<<"$files" | cut -d: -f1)
  [ -n "$at" ] || e2e_fail "FILES does not name $name"
  [ "$at" -ge "$position" ] || e2e_fail "FILES names $name before the file written before it"
  position=$at
done
grep -q '128 + the signal' <<<"$(section 'EXIT STATUS')" || e2e_fail "EXIT STATUS does not give 128 + the signal"
# One line on each file kind in the page's NAME and in the desktop entry.
name_line=$(section NAME | tr -s ' \n' ' ')
comment=$(sed -n 's/^Comment=//p' "$root/usr/local/share/applications/domino.desktop")
for kind in BMP SVG G-code DXF; do
  grep -qF "$kind" <<<"$name_line" || e2e_fail "the page's NAME does not name $kind: $name_line"
  grep -qF "$kind" <<<"$comment" || e2e_fail "the desktop entry's Comment does not name $kind: $comment"
done
e2e_log "PASS"
