# A failure that nothing handles is reported in the window and waits for a
# key: the settings file cannot be written because a directory stands in its
# place, at the first start or when Escape saves. The report stays until a key
# (keys already on their way when it appears are discarded), then the program
# ends with status 255; closing the window ends the wait as well. The text
# also goes to standard error as one line naming the file.
# Usage: bash fatal_report_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: fatal_report_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 python3-pil
e2e_start_xvfb

# $1: screenshot name, $2: the report's colour.
expect_report() {
  e2e_screen_check "$1" "text=2,1,$2,Path/File access error" "text=3,1,$2,          " \
    "text=4,1,$2,Hit any key to return to system"
  sleep 1
  e2e_program_ended && e2e_fail "$1: the program ended without waiting for a key"
  return 0
}

e2e_log "the settings file cannot be created at the first start"
e2e_new_workdir
mkdir "$e2e_workdir/domino.set"
e2e_start_program "$program" same
expect_report fatal_at_start 15
e2e_keys space
e2e_wait_exit 10
e2e_expect_status 255
[ -d "$e2e_workdir/domino.set" ] || e2e_fail "the directory in the settings file's place is gone"
# The report's text also stays on standard error, as one line naming the file.
grep -qx 'domino: domino.set: Path/File access error' "$e2e_workdir.err" ||
  e2e_fail "standard error lacks the report's line: $(cat "$e2e_workdir.err")"

e2e_log "closing the window ends the wait"
e2e_start_program "$program" same
expect_report fatal_then_close 15
"$E2E_PYTHON" "$E2E_DIR/close_window.py" "$e2e_window"
e2e_wait_exit 10
e2e_expect_status 255

e2e_log "the save at Escape fails; a key typed just after Escape is discarded"
e2e_start_program "$program"
# The status screen leaves the text colour at 7, which the report then takes.
e2e_wait_first_pass fatal_before_escape
e2e_settings_written || e2e_fail "no settings file after the start"
rm "$e2e_workdir/domino.set"
mkdir "$e2e_workdir/domino.set"
e2e_keys Escape x
expect_report fatal_at_escape 7
e2e_keys Return
e2e_wait_exit 10
e2e_expect_status 255
e2e_log "PASS"
