# "s" writes the 28 tiles of the double-six set: while it works, the window
# shows the progress line (grabbed and read while it is on the screen), and
# afterwards the 56 files are there, each pair decoding to its tile. Tiles of
# 299 x 598 pixels make the set take long enough to be seen at work.
# Usage: bash set_progress_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: set_progress_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 python3-pil bmptopnm
e2e_start_xvfb

e2e_new_workdir
# A 15 mm tile over a 0.05 mm head, lying: 0.05 as a single lies just above
# it, so the picture is 299 pixels wide, not 300.
printf ' 3 \r\n 4 \r\n 15 \r\n 30 \r\n 60 \r\n .9 \r\n 12 \r\n .05 \r\n 1 \r\n 4 \r\n 1 \r\n' >"$e2e_workdir/domino.set"
e2e_start_program "$program" same
e2e_keys s
e2e_screen_check set_progress "text=27,40,4,28 DOMINO mentese! 28/"
# Typed during the set: read once it is done and the program has restarted.
e2e_keys Escape
e2e_wait_exit 120
e2e_expect_status 0

count=$(find "$e2e_workdir" -maxdepth 1 -name 'dom[14]_[0-6][0-6].bmp' | wc -l)
[ "$count" -eq 56 ] || e2e_fail "$count files after the set, expected 56"
failures=0
for upper in 0 1 2 3 4 5 6; do
  for lower in $(seq "$upper" 6); do
    name="${upper}${lower}"
    if ! report=$("$E2E_PYTHON" "$E2E_DIR/tile_check.py" "$e2e_workdir/dom1_$name.bmp" "$e2e_workdir/dom4_$name.bmp" \
      "$upper" "$lower" 299 1); then
      e2e_log "FAILED: tile $name: $report"
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" -eq 0 ] || e2e_fail "$failures of 28 tiles do not show as set"
e2e_log "PASS"
