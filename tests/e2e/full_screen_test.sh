# F11 and Alt+Enter switch between the window and full screen. With no
# window manager (plain Xvfb, where nobody carries the switch out), switching
# there and back leaves the display byte for byte as it was: the window at
# its place and size, showing the same pixels. The program takes keys after.
# Usage: bash full_screen_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: full_screen_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool xwd python3 python3-pil
e2e_start_xvfb

# Every pixel of the display, the window and the root around it, as xwd
# writes it: equal files are an equal picture in an equal place.
display_dump() {
  xwd -root -silent >"$1"
}
same_display() {
  display_dump "$e2e_scratch/now.xwd" && cmp -s "$1" "$e2e_scratch/now.xwd"
}
changed_display() {
  ! same_display "$1"
}
window_geometry() {
  xdotool getwindowgeometry --shell "$e2e_window" | grep -E '^(X|Y|WIDTH|HEIGHT)='
}

e2e_start_program "$program"
e2e_wait_first_pass full_screen_start
# The pass after the first catches the status lines up; then the screen rests.
before="$e2e_scratch/before.xwd"
display_dump "$before"
for _ in 1 2 3 4 5 6 7 8 9 10; do
  sleep 0.2
  same_display "$before" && break
  cp "$e2e_scratch/now.xwd" "$before"
done
same_display "$before" || e2e_fail "the screen does not come to rest"
geometry_before=$(window_geometry)

# first key | second key
switches=(
  "F11|F11"
  "alt+Return|alt+Return"
  "F11|alt+KP_Enter"
)
for entry in "${switches[@]}"; do
  IFS='|' read -r there back <<<"$entry"
  e2e_log "full screen by $there, back by $back"
  e2e_keys "$there"
  # The full screen shows differently, wherever a window manager is or not;
  # the way back starts once it does (or after 2 s in any case).
  e2e_wait_for 2 changed_display "$before" || true
  e2e_keys "$back"
  if ! e2e_wait_for 5 same_display "$before"; then
    # What the screen shows instead, for the failure message.
    (e2e_screen_check "full_screen_back_${there}_$back" "text=29,1,7,VUVADU-DOV" selected=0) || true
    e2e_fail "$there and $back: the display differs from before ($(cmp "$before" "$e2e_scratch/now.xwd" || true))"
  fi
  geometry=$(window_geometry)
  [ "$geometry" = "$geometry_before" ] ||
    e2e_fail "$there and $back: the window is at $(echo $geometry), it was at $(echo $geometry_before)"
done

# Still the same program, taking keys in the right place of its screen.
e2e_keys Down
e2e_screen_check full_screen_after_key "text=29,1,7,VUVADU-DOV" selected=1
e2e_keys Escape
e2e_wait_exit 10
e2e_expect_status 0
e2e_log "PASS"
