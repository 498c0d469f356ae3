# Measures the CPU time that the running program takes while it waits for a
# key: starts it under a private Xvfb in a fresh directory, lets it settle,
# then reads its user and system time from /proc over a few seconds. Prints
# the share of one core and fails when it is 3 % or more.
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

# Fields 14 and 15 of /proc/PID/stat: user and system time in clock ticks.
# The command name (field 2) may hold blanks; it ends at the last ')'.
cpu_ticks() {
  local stat
  stat=$(<"/proc/$e2e_program_pid/stat")
  stat=${stat##*) }
  # shellcheck disable=SC2086 # the fields are words
  set -- $stat
  echo $((${12} + ${13}))
}
now_ns() {
  date +%s%N
}

ticks_per_second=$(getconf CLK_TCK)
start_ticks=$(cpu_ticks)
start_ns=$(now_ns)
sleep "$seconds"
end_ticks=$(cpu_ticks)
end_ns=$(now_ns)
e2e_program_ended && e2e_fail "the program ended during the measurement"

e2e_keys Escape
e2e_wait_exit 10
e2e_expect_status 0

# Hundredths of a per cent, in integers: ticks / (tps * seconds) * 100.
elapsed_us=$(((end_ns - start_ns) / 1000))
used_ticks=$((end_ticks - start_ticks))
share=$((used_ticks * 100 * 100 * 1000000 / (ticks_per_second * elapsed_us)))
printf -v percent '%d.%02d' $((share / 100)) $((share % 100))
echo "idle CPU: $percent % of one core over $((elapsed_us / 1000)) ms ($used_ticks ticks of 1/$ticks_per_second s)"
if [ "$share" -ge $((limit_percent * 100)) ]; then
  e2e_fail "the idle program takes $percent % of one core, the limit is $limit_percent %"
fi
e2e_log "PASS (below $limit_percent %)"
