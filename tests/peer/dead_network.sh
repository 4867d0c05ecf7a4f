#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The dead-network cases that need an address with no route: runs the dead_network
# test program in a network namespace of its own (`unshare -n`), where only lo is up,
# so TEST-NET-1 (192.0.2.0/24) is unreachable and nothing can leave the machine. The
# program adds the addresses, routes and the veth pair it brings back itself. Exit 77
# (skipped) where that cannot run.
#
#   dead_network.sh DEAD_NETWORK_PROGRAM
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

program=${1:?usage: dead_network.sh DEAD_NETWORK_PROGRAM}
[ -x "$program" ] || fail "no test program at $program"
[ "$(id -u)" -eq 0 ] || skip "needs root for a network namespace"
for tool in ip unshare timeout; do
    command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages iproute2, util-linux, coreutils)"
done
unshare -n true 2>/dev/null || skip "cannot make a network namespace here"

# The namespace goes with its last process, and everything made in it with it.
exec timeout -k 5 80 unshare -n -- bash -c '
    ip link set lo up || exit 1
    exec env LUMIROUTE_DEADNET_NETNS=1 "$0" --gtest_filter="DeadNetworkNamespace.*"
' "$program"
