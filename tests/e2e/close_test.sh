# Closing the window, SIGTERM, SIGINT and SIGHUP end the program like Escape:
# exit status 0, and the settings file holds the values changed just before.
# Usage: bash close_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: close_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3
e2e_start_xvfb

close_by_window_manager() {
  # What a window manager's close button sends: WM_DELETE_WINDOW.
  "$E2E_PYTHON" "$E2E_DIR/close_window.py" "$e2e_window"
}
close_by_sigterm() {
  kill -TERM "$e2e_program_pid"
}
close_by_sigint() {
  kill -INT "$e2e_program_pid"
}
close_by_sighup() {
  kill -HUP "$e2e_program_pid"
}
close_by_two_sigints() {
  kill -INT "$e2e_program_pid"
  kill -INT "$e2e_program_pid"
}

for how in window_manager sigterm sigint sighup two_sigints; do
  e2e_log "closing by $how"
  e2e_start_program "$program"
  # Width 15 -> 15.5 (row 2, the third line of the file).
  e2e_keys Down Down Right
  # The keys reach the program's queue before the close request: give the
  # X server a moment to deliver them before a signal overtakes them.
  sleep 0.5
  "close_by_$how"
  e2e_wait_exit 10
  e2e_expect_status 0
  e2e_settings_written || e2e_fail "$how: no settings file of eleven lines"
  line=$(e2e_settings_line 3)
  [ "$line" = ' 15.5 \r' ] || e2e_fail "$how: line 3 of the settings file is '$line', expected ' 15.5 \r'"
done
e2e_log "PASS"
