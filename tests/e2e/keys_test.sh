# Keys typed into the real window reach the program: arrows, the keypad with
# NumLock off and with Shift, the digit and sign keys, "+" typed as Shift+"=";
# a change outside the limits is refused; keys typed while the 28-tile set is
# written are read afterwards, none lost.
# Each case starts on the factory settings, types its keys, ends with Escape
# and reads the changed value back from the settings file. A case may take
# its time limit to end: the set export writes and flushes 56 files, which a
# busy disk can make slow; the time limit is a bound, never a measure.
# Usage: bash keys_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: keys_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool
e2e_start_xvfb

# name | xdotool keys | settings line | expected line (without CR) | seconds to end
cases=(
  "arrows down down right|Down Down Right|3| 15.5 |10"
  "arrows down down left left|Down Down Left Left|3| 14 |10"
  "up wraps to the last row|Up Left|11| 0 |10"
  "up then down again|Down Up Down Down Right Right|3| 16 |10"
  "keypad cursor keys|KP_Down KP_Down KP_Right|3| 15.5 |10"
  "keypad up wraps|KP_Up KP_Left|11| 0 |10"
  "keypad with shift gives digits, each once|shift+KP_Down shift+KP_Down shift+KP_Right|3| 15.5 |10"
  "keypad plus and minus|Down Down KP_Add KP_Add KP_Subtract|3| 15.5 |10"
  "digit keys|2 2 6|3| 15.5 |10"
  "plus typed as shift+equal|Down Down shift+equal|3| 15.5 |10"
  "minus key|minus|1| 2 |10"
  "seven downs skip row 3 and reach the pip type|Down Down Down Down Down Down Down Right|9| 2 |10"
  "below the lower limit is refused|Down Down Down Down Down Down Down Left|9| 1 |10"
  "past the upper limit is refused|Up Right|11| 1 |10"
  "keys typed during the set export wait their turn|s Down Down Right|3| 15.5 |60"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name keys line expected seconds <<<"$entry"
  e2e_start_program "$program"
  # shellcheck disable=SC2086 # the keys are words
  e2e_keys $keys Escape
  e2e_wait_exit "$seconds"
  e2e_expect_status 0
  got=$(e2e_settings_line "$line")
  if [ "$got" = "$expected\\r" ]; then
    e2e_log "ok: $name"
  else
    e2e_log "FAILED: $name: keys '$keys' gave line $line '$got', expected '$expected\\r'"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || e2e_fail "$failures of ${#cases[@]} key cases failed"
e2e_log "PASS"
