# The .deb: CPack builds it from this build, lintian finds no error in it, and
# the program unpacked from it with dpkg-deb runs: --version, and a tile
# written without a display. It holds the README, the desktop entry (which
# validates) and the icons at their sizes, which show the tile
# (tests/package/icon_check.py).
# Usage: bash package_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
build=${1:?usage: package_test.sh BUILD_DIR}
# help2man and pamtopng made the manual page and the icons of the build.
e2e_require cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate help2man pamtopng rsvg-convert python3-pil
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; e2e_fail "cpack failed"; }
deb=$(ls "$scratch"/out/domino_*.deb)
e2e_log "built $(basename "$deb")"

description=$(dpkg-deb -f "$deb" Description)
grep -q '^ *;' <<<"$description" && e2e_fail "the description's lines begin with list separators: '$description'"
for kind in BMP SVG G-code DXF; do
  grep -qF "$kind" <<<"$description" || e2e_fail "the description does not name $kind: '$description'"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libsdl2-2.0-0' <<<"$depends" || e2e_fail "Depends does not name libSDL2's runtime package: '$depends'"

# Errors only: a build with sanitizers or without hardening flags may warn.
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
if grep -q '^E:' <<<"$lintian_out"; then
  echo "$lintian_out" >&2
  e2e_fail "lintian reports errors"
fi

dpkg-deb -x "$deb" "$scratch/root"
cmp -s "$scratch/root/usr/share/doc/domino/README.md" "$here/../../README.md" ||
  e2e_fail "the package holds no /usr/share/doc/domino/README.md as README.md is"
desktop-file-validate "$scratch/root/usr/share/applications/domino.desktop" ||
  e2e_fail "the packaged desktop entry does not validate"
grep -qx 'Icon=domino' "$scratch/root/usr/share/applications/domino.desktop" ||
  e2e_fail "the desktop entry does not name the domino icon"
icons="$scratch/root/usr/share/icons/hicolor"
for size in 32 64 128; do
  "$E2E_PYTHON" "$here/icon_check.py" "$icons/${size}x${size}/apps/domino.png" "$size" ||
    e2e_fail "the packaged $size px icon does not show the tile"
done
"$E2E_PYTHON" "$here/icon_check.py" "$icons/scalable/apps/domino.svg" 64 ||
  e2e_fail "the packaged scalable icon does not show the tile"
program="$scratch/root/usr/bin/domino"
[ -x "$program" ] || e2e_fail "no /usr/bin/domino in the package"
version=$(env -u DISPLAY ASAN_OPTIONS=detect_leaks=0 "$program" --version)
[[ "$version" =~ ^domino\ [0-9] ]] || e2e_fail "--version printed '$version'"
mkdir "$scratch/tiles"
names=$(env -u DISPLAY ASAN_OPTIONS=detect_leaks=0 "$program" -C "$scratch/tiles" tile)
for name in $names; do
  [ -s "$scratch/tiles/$name" ] || e2e_fail "'$name' was printed but not written"
done
[ "$(wc -w <<<"$names")" -eq 2 ] || e2e_fail "tile printed '$names', expected two file names"
e2e_log "PASS"
