#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program against a stranger on its stage network. Two network namespaces
# made here, joined by a veth pair with addresses from TEST-NET-1: the desk (192.0.2.1)
# runs the program under its own Xvfb with its OSC remote (open to 192.0.2.0/24), its
# web remote and Art-Net discovery; the attacker's side holds the operator's remote
# (192.0.2.2), an Art-Net node (192.0.2.3) and, by local routes, whole blocks of
# addresses to send from (192.0.2.64/26, 192.0.2.128/26 and 198.18.0.0/15, routed back
# to it from the desk). hostile_network.py runs the attacks: an OSC pattern bomb, OSC
# amplification, crowding the OSC client table, guessing the pairing code from many
# addresses, filling the glyph cache, hogging the web server's connections, an ArtPoll
# flood and forged ArtPollReplies. Each prints its figures ("figure: ..." lines, for
# comparing builds) and fails past a generous bound. Exit 77 (skipped) where namespaces
# or Xvfb cannot run. HOSTILE_ONLY="bomb pair ..." runs only the attacks named.
#
#   hostile_network.sh PROGRAM
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
program=${1:?usage: hostile_network.sh PROGRAM}
# Debian's own Python, whatever else is first on the PATH.
py=/usr/bin/python3
[ -x "$py" ] || py=python3

if [ -z "${HOSTILE_DESK:-}" ]; then
    [ "$(id -u)" -eq 0 ] || skip "needs root for network namespaces"
    for tool in ip timeout Xvfb xdotool "$py"; do
        command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages iproute2, xvfb, xdotool, python3)"
    done
    if [ "${HOSTILE_BOUNDED:-}" != 1 ]; then
        exec env HOSTILE_BOUNDED=1 timeout -k 5 110 bash "$0" "$@"
    fi
    desk=lr-desk-$$
    attacker=lr-attacker-$$
    source "$here/netns_pair.bash"
    netns_pair "$desk" "$attacker" lrd$$ lra$$
    ip -n "$desk" addr add 192.0.2.1/24 brd + dev lrd$$
    for a in 2 3 4; do ip -n "$attacker" addr add 192.0.2.$a/24 brd + dev lra$$; done
    # Any address of these blocks can be bound on the attacker's side without adding
    # each one; the desk sends its answers for them to 192.0.2.2.
    for block in 192.0.2.64/26 192.0.2.128/26 198.18.0.0/15; do
        ip -n "$attacker" route add local "$block" dev lo table local
        ip -n "$desk" route add "$block" via 192.0.2.2
    done
    ip netns exec "$desk" env HOSTILE_DESK="$desk" HOSTILE_ATTACKER="$attacker" bash "$0" "$@"
    exit $?
fi

# ---- inside the desk's namespace ------------------------------------------------------
source "$here/../e2e/lib.bash"
start_xvfb
export XDG_CONFIG_HOME=$E2E_TMP/config
mkdir -p "$XDG_CONFIG_HOME/lumiroute"
cat >"$XDG_CONFIG_HOME/lumiroute/lumiroute.conf" <<'CONF'
osc = 0.0.0.0:9000
osc_allow = 192.0.2.0/24
web = 0.0.0.0:8080
web_code = 12345678
output = artnet
CONF
unset LUMIROUTE_DMX
# Under AddressSanitizer freed memory waits in a quarantine of up to 256 MB, which would
# read as growth; without it, what stays is what the program keeps.
if ldd "$program" | grep -q libasan; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
fi
frames=$E2E_TMP/frames
: >"$frames"
ip netns exec "$HOSTILE_ATTACKER" "$py" "$here/hostile_network.py" node "$frames" 100 &
E2E_PIDS+=($!)
start_program "$program"
wait_for_window
wait_for 50 bash -c "exec 3<>/dev/tcp/127.0.0.1/8080" || fail "the web remote does not listen: $(cat "$E2E_TMP/program.err")"

rc=0
ip netns exec "$HOSTILE_ATTACKER" "$py" "$here/hostile_network.py" attack "$PROGRAM_PID" "$frames" || rc=$?
kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the program ended under attack: $(tail -n 5 "$E2E_TMP/program.err")"
stop_program
[ "$rc" -eq 0 ] || fail "the program gave way to a stranger on its network (the FAIL lines above)"
echo "hostile network: all checks passed"
