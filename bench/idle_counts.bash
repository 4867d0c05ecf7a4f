# SPDX-License-Identifier: GPL-3.0-or-later
# What the program started by tests/e2e/lib.bash's start_program (PROGRAM_PID) has
# cost so far, summed over all its threads, for the idle benchmarks.

# Its wake-ups: context switches, voluntary and not.
switches() {
    cat /proc/"$PROGRAM_PID"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { s += $2 } END { printf "%d\n", s }'
}
# Nanoseconds on a CPU (schedstat, so that a figure far below one clock tick still shows).
cpu_ns() { cat /proc/"$PROGRAM_PID"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'; }

# Each thread's wake-ups so far, "TID COUNT" a line, for wakeups_since: a sum over the
# threads would drop when one ends (an idle thread pool's worker ends after 30 s).
task_switches() {
    local task
    for task in /proc/"$PROGRAM_PID"/task/*; do
        awk -v tid="${task##*/}" '/^(voluntary|nonvoluntary)_ctxt_switches:/ { s += $2 } END { if (NR) print tid, s }' \
            "$task/status" 2>/dev/null
    done
}
# The wake-ups since the task_switches in file $1 of the threads that run now (a thread
# started since counts whole); those of threads ended meanwhile are lost.
wakeups_since() {
    task_switches | awk 'NR == FNR { before[$1] = $2; next } { s += $2 - before[$1] } END { printf "%d\n", s }' "$1" -
}
