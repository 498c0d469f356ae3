# Holding Shift postpones the preview: a change made with Shift held shows in
# the parameter list at once, while the preview keeps the old tile until
# Shift is released. Read from screenshots of the window.
# Usage: bash shift_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: shift_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 python3-pil
e2e_start_xvfb

e2e_start_program "$program"
e2e_screen_check shift_start "text=2,67,14,:    3.00  " tile=3,4

xdotool keydown Shift_L
e2e_keys Right
e2e_screen_check shift_held "text=2,67,14,:    4.00  " tile=3,4
# Still held a moment later: the preview waits.
sleep 0.5
e2e_screen_check shift_still_held "text=2,67,14,:    4.00  " tile=3,4
xdotool keyup Shift_L
e2e_screen_check shift_released "text=2,67,14,:    4.00  " tile=4,4

# Without Shift the preview follows at once.
e2e_keys Down Left
e2e_screen_check shift_not_held "text=3,67,14,:    3.00  " tile=4,3
e2e_keys Escape
e2e_wait_exit 10
e2e_expect_status 0
e2e_log "PASS"
