# The window: its title is the program's title, it shows the screen scaled by
# the largest whole factor that fits the display (2 on a 1280 x 1024 display),
# nearest-neighbour, and when it is resized the screen stays whole-factor
# scaled in its middle on black bars, following further changes.
# Usage: bash window_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: window_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 python3-pil
e2e_start_xvfb

e2e_start_program "$program"
title=$(xdotool getwindowname "$e2e_window")
[ "$title" = "VUVADU-DOV avirezo rirozuv (Zembrovik2017)" ] || e2e_fail "window title '$title'"
e2e_screen_check window_at_start "text=29,1,7,VUVADU-DOV" selected=0
geometry=$(xdotool getwindowgeometry --shell "$e2e_window" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' ')
[ "$geometry" = "WIDTH=1280 HEIGHT=960 " ] || e2e_fail "window at start: $geometry, expected 1280 x 960"

# The display is 1280 x 1024; a screenshot shows only what lies on it, so the
# window moves to its corner and never grows past it.
xdotool windowmove --sync "$e2e_window" 0 0 || e2e_fail "the window cannot be moved"
# width x height | factor that fits
sizes=(
  "1280x1024|2"
  "1000x700|1"
  "1279x1024|1"
  "1280x959|1"
  "641x481|1"
  "1280x961|2"
)
for entry in "${sizes[@]}"; do
  IFS='|' read -r size factor <<<"$entry"
  xdotool windowsize --sync "$e2e_window" "${size%x*}" "${size#*x}" ||
    e2e_fail "the window cannot be resized to $size"
  e2e_screen_check "window_$size" "letterbox=$factor" "text=29,1,7,VUVADU-DOV" selected=0
done
# Still the same program, taking keys.
e2e_keys Down
e2e_screen_check window_after_key "letterbox=2" selected=1
e2e_keys Escape
e2e_wait_exit 10
e2e_expect_status 0
e2e_log "PASS"
