# The installed tree: `cmake --install` with DESTDIR puts the program, its
# manual page, desktop entry, icons and licence where a Debian desktop looks
# for them; the program runs from there, the desktop entry validates and the
# manual page renders.
# Usage: bash install_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
build=${1:?usage: install_test.sh BUILD_DIR}
e2e_require desktop-file-validate man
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
for size in 32 64 128; do
  expect_file "share/icons/hicolor/${size}x${size}/apps/domino.png"
  "$E2E_PYTHON" - "$root/usr/local/share/icons/hicolor/${size}x${size}/apps/domino.png" "$size" <<'PY' ||
import sys
from PIL import Image
picture = Image.open(sys.argv[1])
side = int(sys.argv[2])
assert picture.size == (side, side), picture.size
assert picture.mode == "RGBA", picture.mode
# Transparent around the icon, opaque where it is drawn.
alphas = picture.getchannel("A").getextrema()
assert alphas == (0, 255), alphas
PY
    e2e_fail "icon of $size px is not a $size x $size picture with a transparent background"
done
expect_file share/doc/domino/COPYING
expect_file share/doc/domino/copyright
cmp -s "$root/usr/local/share/doc/domino/COPYING" "$(dirname "$0")/../../COPYING" ||
  e2e_fail "the installed licence differs from COPYING"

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
