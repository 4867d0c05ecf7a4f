# What the program started by tests/e2e/lib.bash's start_program (PROGRAM_PID) has
# cost so far, summed over all its threads, for the idle benchmarks.

# Its wake-ups: context switches, voluntary and not.
switches() {
    cat /proc/"$PROGRAM_PID"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { s += $2 } END { printf "%d\n", s }'
}
# Nanoseconds on a CPU (schedstat, so that a figure far below one clock tick still shows).
cpu_ns() { cat /proc/"$PROGRAM_PID"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'; }
