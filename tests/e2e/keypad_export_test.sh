# "m" after values changed with the keypad: the two files carry the new pip
# counts in their names, decode in Pillow and in bmptopnm alike and show the
# tile the settings describe (its size, its pips on their halves, the
# separator between them); Escape then keeps the changed values.
# Usage: bash keypad_export_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: keypad_export_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 python3-pil bmptopnm
e2e_start_xvfb

e2e_start_program "$program"
# Upper pips 3 -> 4, lower pips 4 -> 5, width 15 -> 14 mm, with NumLock off.
e2e_keys KP_Right KP_Down KP_Right KP_Down KP_Left KP_Left
e2e_screen_check keypad_values "text=2,67,7,:    4.00  " "text=3,67,7,:    5.00  " "text=4,67,14,:   14.00  " \
  "text=16,40,7,BMP-1 (FF)      :dom1_45.bmp" selected=2
e2e_keys m Escape
e2e_wait_exit 20
e2e_expect_status 0

for name in dom1_45.bmp dom4_45.bmp; do
  [ -f "$e2e_workdir/$name" ] || e2e_fail "no $name after m"
done
# 14 mm over a 0.15 mm head: 93 pixels; the factory layout lies.
report=$("$E2E_PYTHON" "$E2E_DIR/tile_check.py" "$e2e_workdir/dom1_45.bmp" "$e2e_workdir/dom4_45.bmp" 4 5 93 1) ||
  e2e_fail "the files do not show the tile: $report"
for entry in "1| 4 " "2| 5 " "3| 14 " "4| 28 "; do
  IFS='|' read -r line expected <<<"$entry"
  got=$(e2e_settings_line "$line")
  [ "$got" = "$expected\\r" ] || e2e_fail "settings line $line is '$got', expected '$expected\\r'"
done
e2e_log "PASS"
