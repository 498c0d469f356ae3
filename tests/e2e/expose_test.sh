# A window that another window covered shows its screen again once it is
# uncovered: the program repaints when the server tells it of the exposure,
# also while it sleeps waiting for a key. Without a window manager or a
# compositor, Xvfb keeps nothing of the covered picture.
# Usage: bash expose_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: expose_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 python3-pil
e2e_start_xvfb

e2e_start_program "$program"
e2e_wait_first_pass expose_before
"$E2E_PYTHON" "$E2E_DIR/cover_window.py" "$e2e_window" "$(e2e_output_dir)/expose_covered.png" ||
  e2e_fail "the window could not be covered"
e2e_screen_check expose_uncovered "text=1,40,15,----- parameterek ------" "text=29,1,7,VUVADU-DOV" selected=0 tile=3,4
# A second time, after the loop has gone back to sleep.
"$E2E_PYTHON" "$E2E_DIR/cover_window.py" "$e2e_window" ||
  e2e_fail "the window could not be covered again"
e2e_screen_check expose_uncovered_again "text=29,1,7,VUVADU-DOV" selected=0 tile=3,4
e2e_keys Escape
e2e_wait_exit 10
e2e_expect_status 0
e2e_log "PASS"
