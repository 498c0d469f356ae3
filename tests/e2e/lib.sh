# Shared helpers of the real-window tests and the idle measurement: a private
# Xvfb display, the program started in a fresh directory on it, its window
# found and focused, keys sent through XTEST, and bounded waits throughout.
# Sourced, not run. Every wait has a timeout; cleanup runs on exit.

# Debian's own interpreter: it is the one that has python3-pil.
E2E_PYTHON=/usr/bin/python3
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

e2e_xvfb_pid=""
e2e_program_pid=""
e2e_window=""
e2e_workdir=""
e2e_scratch=""
e2e_status=""

e2e_log() {
  echo "[$(basename "$0" .sh)] $*"
}

e2e_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Exit 77 (skipped) when a tool is missing, or fail when CI=true says that
# every test must run.
e2e_require() {
  local missing=()
  local tool
  for tool in "$@"; do
    if [ "$tool" = python3-pil ]; then
      "$E2E_PYTHON" -c 'import PIL.ImageGrab' 2>/dev/null || missing+=("python3-pil")
    elif [ "$tool" = python3 ]; then
      [ -x "$E2E_PYTHON" ] || missing+=("python3")
    elif ! command -v "$tool" >/dev/null 2>&1; then
      missing+=("$tool")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "${CI:-}" = true ]; then
      echo "FAIL: needed for the real-window tests but missing: ${missing[*]} (run tools/install-deps)" >&2
      exit 1
    fi
    echo "SKIP: missing ${missing[*]} (run tools/install-deps)"
    exit 77
  fi
}

e2e_cleanup() {
  if [ -n "$e2e_program_pid" ] && kill -0 "$e2e_program_pid" 2>/dev/null; then
    kill -KILL "$e2e_program_pid" 2>/dev/null || true
    wait "$e2e_program_pid" 2>/dev/null || true
  fi
  if [ -n "$e2e_xvfb_pid" ] && kill -0 "$e2e_xvfb_pid" 2>/dev/null; then
    kill -TERM "$e2e_xvfb_pid" 2>/dev/null || true
    wait "$e2e_xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "$e2e_scratch" ]; then
    rm -rf "$e2e_scratch"
  fi
}

# Waits up to $1 seconds (in steps of 0.05 s) for the command after it.
e2e_wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 20))
  while [ "$tries" -gt 0 ]; do
    if "$@"; then
      return 0
    fi
    sleep 0.05
    tries=$((tries - 1))
  done
  return 1
}

# Starts Xvfb on a display it picks itself (-displayfd) and exports DISPLAY.
e2e_start_xvfb() {
  e2e_scratch=$(mktemp -d "${TMPDIR:-/tmp}/domino-e2e.XXXXXX")
  trap e2e_cleanup EXIT
  # A test stopped from outside (a ctest timeout, Ctrl+C) still cleans up.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  local display_file="$e2e_scratch/display"
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$display_file" >"$e2e_scratch/xvfb.log" 2>&1 &
  e2e_xvfb_pid=$!
  if ! e2e_wait_for 10 grep -q '[0-9]' "$display_file"; then
    cat "$e2e_scratch/xvfb.log" >&2
    e2e_fail "Xvfb did not start within 10 s"
  fi
  export DISPLAY=":$(tr -dc '0-9' <"$display_file")"
  unset WAYLAND_DISPLAY
  e2e_log "Xvfb on $DISPLAY"
}

# A fresh, empty directory for one run of the program.
e2e_new_workdir() {
  e2e_workdir=$(mktemp -d "$e2e_scratch/run.XXXXXX")
}

# Starts the program ($1) in e2e_workdir (a fresh one unless $2 is "same"),
# with the arguments after $2, then finds and focuses its window. Sets
# e2e_program_pid and e2e_window.
e2e_start_program() {
  local binary=$1
  if [ "${2:-}" != same ] || [ -z "$e2e_workdir" ]; then
    e2e_new_workdir
  fi
  e2e_status=""
  (
    cd "$e2e_workdir" || exit 1
    # Leaks inside the X and SDL libraries are theirs; the program's own
    # memory is checked by the unit tests.
    SDL_VIDEODRIVER=x11 ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
      exec "$binary" "${@:3}" </dev/null >"$e2e_workdir.out" 2>"$e2e_workdir.err"
  ) &
  e2e_program_pid=$!
  # search --sync waits without limit: timeout bounds it.
  e2e_window=$(timeout 15 xdotool search --sync --onlyvisible --pid "$e2e_program_pid" 2>/dev/null | head -n 1)
  if [ -z "$e2e_window" ]; then
    cat "$e2e_workdir.err" >&2
    e2e_fail "no window of the program within 15 s"
  fi
  # Without a window manager nobody gives the window the focus.
  timeout 5 xdotool windowfocus --sync "$e2e_window" ||
    e2e_fail "the program's window does not take the focus"
}

# Waits until the window shows the screen of the program's first main-loop
# pass (the title line, drawn by every pass), so that a key sent after it is
# read by a program that has drawn its screen and derived its values, as a
# person's would be; a key sent before may be read on that first pass.
e2e_wait_first_pass() {
  e2e_screen_check "${1:-first_pass}" "text=29,1,7,VUVADU-DOV"
}

# Sends keys (xdotool key names) to the focused window through XTEST, one at
# a time with a short pause, as a person would type.
e2e_keys() {
  local key
  for key in "$@"; do
    xdotool key --delay 0 "$key"
    sleep 0.05
  done
}

# Waits up to $1 seconds for the program to end; sets e2e_status.
e2e_wait_exit() {
  local seconds=$1
  if ! e2e_wait_for "$seconds" e2e_program_ended; then
    e2e_fail "the program did not end within $seconds s"
  fi
  local status=0
  wait "$e2e_program_pid" || status=$?
  e2e_status=$status
  e2e_program_pid=""
}

e2e_program_ended() {
  ! kill -0 "$e2e_program_pid" 2>/dev/null
}

# Waits until the program's settings file exists with its eleven lines.
e2e_settings_written() {
  [ -f "$e2e_workdir/domino.set" ] && [ "$(wc -l <"$e2e_workdir/domino.set")" -eq 11 ]
}

# Line $1 (from 1) of the settings file, carriage return shown as \r.
e2e_settings_line() {
  sed -n "${1}p" "$e2e_workdir/domino.set" | sed 's/\r/\\r/'
}

# Fails unless the program ended with status $1.
e2e_expect_status() {
  if [ "$e2e_status" != "$1" ]; then
    echo "--- program stderr:" >&2
    cat "$e2e_workdir.err" >&2
    e2e_fail "exit status $e2e_status, expected $1"
  fi
}

# Where a test leaves its screenshots for a person: $DOMINO_TEST_OUTPUT when
# set, else the scratch directory (removed at exit).
e2e_output_dir() {
  local dir=${DOMINO_TEST_OUTPUT:-$e2e_scratch/output}
  mkdir -p "$dir"
  echo "$dir"
}

# Grabs the program's window as $(e2e_output_dir)/$1.png (and the 640 x 480
# screen inside it as $1-screen.png) and runs the screen_check.py checks
# given after the name. A screen that is still on its way is grabbed again,
# for up to 5 s; then the checks' messages are shown and the test fails.
e2e_screen_check() {
  local name=$1
  shift
  local output
  output="$(e2e_output_dir)/$name.png"
  local tries=50 status=0 report=""
  while [ "$tries" -gt 0 ]; do
    local X="" Y="" WIDTH="" HEIGHT=""
    eval "$(xdotool getwindowgeometry --shell "$e2e_window" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$')"
    [ -n "$WIDTH" ] || e2e_fail "$name: the window's geometry is unknown"
    status=0
    report=$("$E2E_PYTHON" "$E2E_DIR/screen_check.py" "$output" "$X" "$Y" "$WIDTH" "$HEIGHT" "$@" 2>&1) ||
      status=$?
    [ "$status" -eq 2 ] || break
    sleep 0.1
    tries=$((tries - 1))
  done
  if [ "$status" -ne 0 ]; then
    echo "$report" >&2
    e2e_fail "$name: the screen is not as expected (screenshot: $output)"
  fi
  e2e_log "$name: screen as expected (screenshot: $output)"
}
