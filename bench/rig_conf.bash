# SPDX-License-Identifier: GPL-3.0-or-later
# A rig file for the benchmarks that measure the program with followers.
#
#   write_rig_conf FILE N    slots 2..N follow slot 1 (N = 1: a rig file without followers)
#
# The followers take every kind of mounting in turn (inverted pan, inverted tilt,
# swapped, several at once) and step offsets of 0..3, so that each frame runs every
# path of the followers' mixing.
write_rig_conf() {
    local file=$1 n=$2 slot
    local mountings=("invert-pan" "invert-tilt swap offset 1" "swap offset 2" "invert-pan invert-tilt offset 3"
                     "" "invert-tilt offset 1" "invert-pan swap")
    ((n >= 1 && n <= 8)) || { echo "write_rig_conf: $n is not 1..8" >&2; return 1; }
    mkdir -p "$(dirname "$file")"
    {
        echo "follow = selected"
        for ((slot = 2; slot <= n; slot++)); do
            echo "slot $slot = follows${mountings[slot - 2]:+ ${mountings[slot - 2]}}"
        done
    } >"$file"
}
