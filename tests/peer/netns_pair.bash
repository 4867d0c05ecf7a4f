# SPDX-License-Identifier: GPL-3.0-or-later
# Two network namespaces joined by a veth pair, for the peer tests that run the real
# program on one side and its peers on the other. Both go when the calling script ends
# (an EXIT trap); the caller adds the addresses. Needs the caller's skip().
#
#   netns_pair NS_A NS_B IF_A IF_B    IF_A in NS_A, IF_B in NS_B, both up with lo
netns_pair() {
    NETNS_PAIR=("$1" "$2")
    trap 'ip netns del "${NETNS_PAIR[0]}" 2>/dev/null; ip netns del "${NETNS_PAIR[1]}" 2>/dev/null' EXIT
    ip netns add "$1" 2>/dev/null || skip "cannot make network namespaces here"
    ip netns add "$2" || { echo "FAIL: no second namespace" >&2; exit 1; }
    ip link add "$3" netns "$1" type veth peer name "$4" netns "$2" || { echo "FAIL: no veth pair" >&2; exit 1; }
    ip -n "$1" link set lo up
    ip -n "$2" link set lo up
    ip -n "$1" link set "$3" up
    ip -n "$2" link set "$4" up
}
