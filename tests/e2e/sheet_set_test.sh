# "s" in a window started with --sheet: a board the set does not fit on is
# refused before any file, the red line at row 3 (grabbed from the real
# window); on a board it fits, "s" writes the board's files alone
# (--sheet-only), each the same bytes as `set` writes from the command line.
# Usage: bash sheet_set_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: sheet_set_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 python3-pil
e2e_start_xvfb
board_files="set_pockets.nc set_outlines.nc set_sheet.svg set_sheet.dxf"
options=(--dxf --cutter 0.5 --outline-cutter 3 --sheet-only)

e2e_start_program "$program" new "${options[@]}" --sheet 100x100
e2e_wait_first_pass
e2e_keys s
# The preview's frame crosses the line's first cells.
e2e_screen_check sheet_refused "text=3,6,4,ENTHETO: a tabla nem jo"
e2e_keys Escape
e2e_wait_exit 30
e2e_expect_status 0
for name in $board_files; do
  [ ! -e "$e2e_workdir/$name" ] || e2e_fail "$name written on a board the set does not fit on"
done

# The smallest board the factory set fits on with a 3 mm outline cutter.
e2e_start_program "$program" same "${options[@]}" --sheet 250x85
e2e_wait_first_pass
e2e_keys s
e2e_wait_for 60 test -e "$e2e_workdir/set_sheet.dxf" || e2e_fail "no set_sheet.dxf within 60 s of s"
e2e_keys Escape
e2e_wait_exit 30
e2e_expect_status 0

reference=$(mktemp -d "$e2e_scratch/reference.XXXXXX")
cp "$e2e_workdir/domino.set" "$reference/"
(cd "$reference" && env -u DISPLAY "$program" --quiet "${options[@]}" --sheet 250x85 set) ||
  e2e_fail "the command line refused the board the window took"
for name in $board_files; do
  [ -s "$e2e_workdir/$name" ] || e2e_fail "$name is missing after s"
  cmp -s "$e2e_workdir/$name" "$reference/$name" || e2e_fail "$name differs from the command line's"
done
if find "$e2e_workdir" -maxdepth 1 -name 'dom[14]_*' | grep -q .; then
  e2e_fail "--sheet-only wrote a tile's files"
fi
e2e_log "PASS"
