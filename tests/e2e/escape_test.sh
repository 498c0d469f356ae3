# Escape ends the program with status 0 and leaves the settings file behind;
# a second start in the same directory reads that file and writes it back
# unchanged.
# Usage: bash escape_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: escape_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 python3-pil
e2e_start_xvfb

e2e_start_program "$program"
e2e_wait_first_pass escape_first_start
e2e_keys Escape
e2e_wait_exit 10
e2e_expect_status 0
e2e_settings_written || e2e_fail "no settings file of eleven lines after Escape"
# Each line is one number with a leading sign place and a trailing blank, CR LF.
if LC_ALL=C grep -qv $'^[ -][0-9.E+-]* \r$' "$e2e_workdir/domino.set"; then
  e2e_fail "settings file has a malformed line: $(od -c "$e2e_workdir/domino.set" | head -5)"
fi
first=$(od -An -tx1 "$e2e_workdir/domino.set")

e2e_start_program "$program" same
e2e_wait_first_pass escape_second_start
e2e_keys Escape
e2e_wait_exit 10
e2e_expect_status 0
second=$(od -An -tx1 "$e2e_workdir/domino.set")
[ "$first" = "$second" ] || e2e_fail "a start and Escape changed the settings file"
e2e_log "PASS"
