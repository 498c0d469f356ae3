# The arrow keys and the keypad's cursor keys (NumLock off) move the
# selection in the running program: the selected parameter row turns yellow,
# the others stay light grey, row 3 is skipped both ways and the selection
# wraps at both ends. Read from screenshots of the window after each key.
# Usage: bash selection_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: selection_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 python3-pil
e2e_start_xvfb

# xdotool key | the selected parameter afterwards
steps=(
  "Down|1"
  "KP_Down|2"
  "KP_Down|4"
  "Up|2"
  "KP_Up|1"
  "Up|0"
  "Up|10"
  "KP_Up|9"
  "Down|10"
  "KP_Down|0"
  "shift+KP_Down|1"
  "shift+KP_Up|0"
)

e2e_start_program "$program"
e2e_screen_check selection_start selected=0
step=0
for entry in "${steps[@]}"; do
  IFS='|' read -r key selected <<<"$entry"
  step=$((step + 1))
  e2e_keys "$key"
  e2e_screen_check "selection_$step" "selected=$selected"
done
e2e_keys Escape
e2e_wait_exit 10
e2e_expect_status 0
e2e_log "PASS"
