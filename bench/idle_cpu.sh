# Measures what the running program costs while nobody touches it: starts it
# under a private Xvfb in a fresh directory, lets it settle, then reads over a
# few seconds, for every thread of the process, the time spent on a CPU
# (/proc/PID/task/*/schedstat, nanoseconds; the clock ticks of
# /proc/PID/task/*/stat where the kernel keeps no schedstat) and the voluntary
# context switches (/proc/PID/task/*/status): each is one wake-up from a sleep.
# Prints the share of one core and the wake-ups per second; fails only when
# the share is 3 % or more, a program that spins (`make bench` marks the
# finer targets).
# Usage: bash idle_cpu.sh PATH_TO_PROGRAM [SECONDS]
set -euo pipefail
source "$(dirname "$0")/../tests/e2e/lib.sh"
program=${1:?usage: idle_cpu.sh PATH_TO_PROGRAM [SECONDS]}
seconds=${2:-5}
limit_percent=3
e2e_require Xvfb xdotool
e2e_start_xvfb

e2e_start_program "$program"
# The first passes draw the screen and write the settings file.
sleep 1
e2e_program_ended && e2e_fail "the program ended before the measurement"

ticks_per_second=$(getconf CLK_TCK)

# Nanoseconds on a CPU, summed over the threads.
cpu_ns() {
  local total=0 task stat
  for task in "/proc/$e2e_program_pid/task"/*; do
    if [ -r "$task/schedstat" ]; then
      read -r stat _ <"$task/schedstat"
      total=$((total + stat))
    else
      # Fields 14 and 15 of stat: user and system time in clock ticks. The
      # command name (field 2) may hold blanks; it ends at the last ')'.
      stat=$(<"$task/stat")
      stat=${stat##*) }
      # shellcheck disable=SC2086 # the fields are words
      set -- $stat
      total=$((total + (${12} + ${13}) * 1000000000 / ticks_per_second))
    fi
  done
  echo "$total"
}

# Voluntary context switches, summed over the threads.
wake_ups() {
  local total=0 task name value
  for task in "/proc/$e2e_program_pid/task"/*; do
    while read -r name value; do
      [ "$name" = "voluntary_ctxt_switches:" ] && total=$((total + value))
    done <"$task/status"
  done
  echo "$total"
}

now_ns() {
  date +%s%N
}

start_cpu_ns=$(cpu_ns)
start_wake_ups=$(wake_ups)
start_ns=$(now_ns)
sleep "$seconds"
end_cpu_ns=$(cpu_ns)
end_wake_ups=$(wake_ups)
end_ns=$(now_ns)
e2e_program_ended && e2e_fail "the program ended during the measurement"

e2e_keys Escape
e2e_wait_exit 10
e2e_expect_status 0

elapsed_us=$(((end_ns - start_ns) / 1000))
used_us=$(((end_cpu_ns - start_cpu_ns) / 1000))
switches=$((end_wake_ups - start_wake_ups))
# Thousandths of a per cent and hundredths of a wake-up a second, in integers.
share=$((used_us * 100 * 1000 / elapsed_us))
rate=$((switches * 100 * 1000000 / elapsed_us))
printf -v percent '%d.%03d' $((share / 1000)) $((share % 1000))
printf -v per_second '%d.%02d' $((rate / 100)) $((rate % 100))
echo "idle CPU: $percent % of one core over $((elapsed_us / 1000)) ms ($used_us us on a CPU)"
echo "idle wake-ups: $per_second per second ($switches voluntary context switches)"
if [ "$share" -ge $((limit_percent * 1000)) ]; then
  e2e_fail "the idle program takes $percent % of one core, the limit is $limit_percent %"
fi
e2e_log "PASS (below $limit_percent %)"
