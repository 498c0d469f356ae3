# The window lost from outside ends as a close does, where the process can
# still act: destroyed by another X client (xdotool windowclose), Ctrl-\
# (SIGQUIT), or the X server gone. Each ends with status 0 and the values
# changed just before saved; during the slow flush of "s" each also leaves no
# temporary (named temporaries here, which a stop without the cancel would
# leave behind).
# Usage: bash window_lost_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: window_lost_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3
e2e_start_xvfb

lose_by_windowclose() {
  xdotool windowclose "$e2e_window"
}
lose_by_sigquit() {
  kill -QUIT "$e2e_program_pid"
}
lose_by_x_server_gone() {
  kill -KILL "$e2e_xvfb_pid"
  wait "$e2e_xvfb_pid" 2>/dev/null || true
  e2e_xvfb_pid=""
}

expect_only_settings() {
  local left
  left=$(cd "$e2e_workdir" && ls)
  [ "$left" = domino.set ] || e2e_fail "$1: the folder holds: $(echo $left)"
}

# The X server goes last: nothing runs on this display after it.
for how in windowclose sigquit x_server_gone; do
  if [ "$how" != x_server_gone ]; then
    e2e_log "$how with a changed value"
    e2e_start_program "$program"
    e2e_wait_first_pass "${how}_idle"
    # Width 15 -> 15.5 (row 2, the third line of the file).
    e2e_keys Down Down Right
    sleep 0.5
    "lose_by_$how"
    e2e_wait_exit 10
    e2e_expect_status 0
    line=$(e2e_settings_line 3)
    [ "$line" = ' 15.5 \r' ] || e2e_fail "$how: line 3 of the settings file is '$line', expected ' 15.5 \r'"
  fi

  e2e_log "$how during the flush of \"s\""
  DOMINO_TEST_NAMED_TEMPORARIES=1 DOMINO_TEST_FLUSH_DELAY_MS=4000 e2e_start_program "$program"
  e2e_wait_first_pass "${how}_set"
  e2e_keys Down Down Right s
  # The first tile is drawn in a moment; its element file then waits in its
  # flush, under its temporary name.
  e2e_wait_for 10 bash -c "ls '$e2e_workdir' | grep -q '\.tmp'" ||
    e2e_fail "$how: no temporary during the set"
  "lose_by_$how"
  e2e_wait_exit 20
  e2e_expect_status 0
  expect_only_settings "$how"
  line=$(e2e_settings_line 3)
  [ "$line" = ' 15.5 \r' ] || e2e_fail "$how: line 3 of the settings file is '$line', expected ' 15.5 \r'"
done
e2e_log "PASS"
