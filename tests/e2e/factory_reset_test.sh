# "o" brings back the factory settings: started on a hand-edited file, the
# program shows the factory list and tile after "o", and the file holds the
# factory values; Escape keeps them.
# Usage: bash factory_reset_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: factory_reset_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 python3-pil
e2e_start_xvfb

e2e_new_workdir
printf ' 6 \r\n 1 \r\n 20 \r\n 40 \r\n 30 \r\n 1.5 \r\n 20 \r\n .3 \r\n 2 \r\n 9 \r\n 0 \r\n' >"$e2e_workdir/domino.set"
e2e_start_program "$program" same
e2e_screen_check edited_before_reset "text=2,67,14,:    6.00  " "text=12,67,7,:    0.00  "
e2e_keys Down Down o
e2e_screen_check after_reset selected=0 tile=3,4 \
  "text=2,67,14,:    3.00  " "text=3,67,7,:    4.00  " "text=4,67,7,:   15.00  " "text=5,67,7,:   30.00  " \
  "text=6,67,7,:   60.00  " "text=7,67,7,:    0.90  " "text=8,67,7,:   12.00  " "text=9,67,7,:    0.15  " \
  "text=10,67,7,:    1.00  " "text=11,67,7,:    4.00  " "text=12,67,7,:    1.00  " \
  "text=16,40,7,BMP-1 (FF)      :dom1_34.bmp" "text=18,40,7,BMP pix meret   : 99 x 198 "

# The file as "o" wrote it, before Escape saves again. The height line is
# derived from the width on every pass; only the ten set values are pinned.
expected=(" 3 " " 4 " " 15 " "" " 60 " " .9 " " 12 " " .15 " " 1 " " 4 " " 1 ")
for line in 1 2 3 5 6 7 8 9 10 11; do
  got=$(e2e_settings_line "$line")
  [ "$got" = "${expected[$((line - 1))]}\\r" ] ||
    e2e_fail "after o, settings line $line is '$got', expected '${expected[$((line - 1))]}\\r'"
done
e2e_keys Escape
e2e_wait_exit 10
e2e_expect_status 0
for line in 1 2 3 5 6 7 8 9 10 11; do
  got=$(e2e_settings_line "$line")
  [ "$got" = "${expected[$((line - 1))]}\\r" ] ||
    e2e_fail "after Escape, settings line $line is '$got', expected '${expected[$((line - 1))]}\\r'"
done
[ "$(e2e_settings_line 4)" = " 30 \\r" ] || e2e_fail "after Escape the height is '$(e2e_settings_line 4)', expected ' 30 \\r'"
e2e_log "PASS"
