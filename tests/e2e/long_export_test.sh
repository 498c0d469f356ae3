# The window during long exports and against other writers: it keeps
# answering while a file is flushed (a window manager's ping answered within
# 100 ms throughout a slow flush), closing it during the flush ends the
# export with no file of it under a final name and the settings saved (exit
# 0); killed with SIGKILL during "s" it leaves only whole files, whose
# temporaries the next run sweeps; "s" beside two `domino set` in one folder
# gives the files of a clean run.
# Usage: bash long_export_test.sh PATH_TO_PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=${1:?usage: long_export_test.sh PATH_TO_PROGRAM}
e2e_require Xvfb xdotool python3 cmp
e2e_start_xvfb

# Every dom*.bmp in $1 equals the file of that name in $2; with $3 = "none",
# no temporary may be left either.
expect_whole_files() {
  local folder=$1 clean=$2 temporaries=${3:-}
  local file name
  for file in "$folder"/*; do
    name=$(basename "$file")
    case "$name" in
    *.tmp*)
      [ "$temporaries" != none ] || e2e_fail "a temporary is left: $name"
      ;;
    dom*)
      cmp -s "$file" "$clean/$name" || e2e_fail "$name is not a clean run's file"
      ;;
    esac
  done
}

# --- A slow flush: the window answers, a close ends the export ---------------
e2e_log "a slow flush"
DOMINO_TEST_FLUSH_DELAY_MS=6000 e2e_start_program "$program"
e2e_wait_for 10 e2e_settings_written || e2e_fail "no settings file at the start"
e2e_keys m
# The factory tile is drawn in a moment; its first file then waits in its flush.
sleep 0.5
"$E2E_PYTHON" "$E2E_DIR/ping_window.py" "$e2e_window" 3 100 ||
  e2e_fail "the window did not answer within 100 ms during the flush"
"$E2E_PYTHON" "$E2E_DIR/close_window.py" "$e2e_window"
e2e_wait_exit 20
e2e_expect_status 0
e2e_settings_written || e2e_fail "the settings were not saved at the close"
left=$(cd "$e2e_workdir" && ls)
[ "$left" = domino.set ] || e2e_fail "after the close the folder holds: $left"

# --- SIGKILL during "s" ------------------------------------------------------
clean=$(mktemp -d "$e2e_scratch/clean.XXXXXX")
values=(--width 25 --tool 0.02)
for moment in 0.3 0.8 1.5; do
  e2e_log "SIGKILL $moment s into the set"
  e2e_start_program "$program" new "${values[@]}" --save
  e2e_wait_for 10 e2e_settings_written || e2e_fail "no settings file at the start"
  if [ ! -f "$clean/domino.set" ]; then
    cp "$e2e_workdir/domino.set" "$clean/"
    (cd "$clean" && env -u DISPLAY "$program" --quiet set) || e2e_fail "the clean set failed"
  fi
  e2e_keys s
  sleep "$moment"
  kill -KILL "$e2e_program_pid"
  e2e_wait_exit 10
  expect_whole_files "$e2e_workdir" "$clean"
  (cd "$e2e_workdir" && env -u DISPLAY "$program" --quiet set) || e2e_fail "the next set failed"
  expect_whole_files "$e2e_workdir" "$clean" none
done

# --- "s" beside two command-line sets in one folder --------------------------
e2e_log "the window's set beside two command-line sets"
e2e_start_program "$program" new "${values[@]}" --save
e2e_wait_for 10 e2e_settings_written || e2e_fail "no settings file at the start"
(cd "$e2e_workdir" && env -u DISPLAY "$program" --quiet set) &
first=$!
(cd "$e2e_workdir" && env -u DISPLAY "$program" --quiet set) &
second=$!
e2e_keys s
wait "$first" || e2e_fail "the first command-line set failed"
wait "$second" || e2e_fail "the second command-line set failed"
e2e_keys Escape
e2e_wait_exit 120
e2e_expect_status 0
count=$(find "$e2e_workdir" -maxdepth 1 -name 'dom[14]_[0-6][0-6].bmp' | wc -l)
[ "$count" -eq 56 ] || e2e_fail "$count files after the sets, expected 56"
expect_whole_files "$e2e_workdir" "$clean" none
e2e_log "PASS"
