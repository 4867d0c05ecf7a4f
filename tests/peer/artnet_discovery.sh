#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Art-Net discovery against a real olad. Two network namespaces made here, joined by a
# veth pair with addresses from TEST-NET-1 (192.0.2.0/24), so nothing reaches a real
# interface: olad (Art-Net plugin only, private config, no HTTP) in one, its Art-Net
# input port patched to universe 1; in the other the output as the program makes it
# from lumiroute.conf's output = artnet and from LUMIROUTE_DMX=artnet. The controller's
# address is first added with a broadcast address (`brd +`) and then, as hand-made and
# container set-ups do, without one (`ip -4 addr` shows no brd): the output must find
# olad through both, its polls going to the directed broadcast 192.0.2.255 each time.
# The output must find olad by its ArtPollReply, olad's universe must get the event's
# values, every ArtDmx must go by unicast to olad, and once olad is killed the output
# must drop it after three unanswered polls and send nothing more. tshark captures on
# the controller's side; the script prints one discovery round as tshark shows it,
# the time from olad's first reply to its first ArtDmx and from its last reply to its
# removal. Exit 77 (skipped) where that cannot run.
#
#   artnet_discovery.sh DRIVER OLA_PEER
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

driver=${1:?usage: artnet_discovery.sh DRIVER OLA_PEER}
peer=${2:-}
[ -x "$driver" ] || fail "no driver at $driver"
source "$(dirname "$0")/olad_artnet.bash"
olad_can_run "$peer" tshark ola_plugin_info tshark

if [ "${ARTNET_PEER_BOUNDED:-}" != 1 ]; then
    exec env ARTNET_PEER_BOUNDED=1 timeout -k 5 130 bash "$0" "$@"
fi

node_ns=lr-node-$$
ctl_ns=lr-ctl-$$
node_if=lrn$$
ctl_if=lrc$$
node_ip=192.0.2.2
ctl_ip=192.0.2.1
work=$(mktemp -d)
pids=()
OLAD_PID=""

stop_pid() {
    local pid=$1 sig=${2:-TERM} i
    kill -"$sig" "$pid" 2>/dev/null || return 0
    for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}
cleanup() {
    local pid
    [ -n "$OLAD_PID" ] && stop_pid "$OLAD_PID"
    [ -n "${OLAD_LISTENER_PID:-}" ] && stop_pid "$OLAD_LISTENER_PID"
    for pid in "${pids[@]}"; do stop_pid "$pid"; done
    ip netns del "$node_ns" 2>/dev/null
    ip netns del "$ctl_ns" 2>/dev/null
    # ARTNET_PEER_KEEP=DIR keeps the capture and logs for a closer look.
    [ -n "${ARTNET_PEER_KEEP:-}" ] && cp -r "$work/." "$ARTNET_PEER_KEEP/"
    rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$node_ns" 2>/dev/null || skip "cannot make network namespaces here"
ip netns add "$ctl_ns" || fail "cannot make a second network namespace"
ip link add "$node_if" netns "$node_ns" type veth peer name "$ctl_if" netns "$ctl_ns" || fail "cannot make a veth pair"
ip -n "$node_ns" addr add "$node_ip/24" brd + dev "$node_if"
ip -n "$ctl_ns" addr add "$ctl_ip/24" brd + dev "$ctl_if"
for ns in "$node_ns" "$ctl_ns"; do ip -n "$ns" link set lo up; done
ip -n "$node_ns" link set "$node_if" up
ip -n "$ctl_ns" link set "$ctl_if" up
# For commands waited for; one that runs in the background is started with `ip netns
# exec` itself, which becomes the command, so that $! is its pid to stop.
in_ctl() { ip netns exec "$ctl_ns" "$@"; }

# ---- olad with only its Art-Net plugin ----------------------------------------------
start_olad_artnet "$node_ns" "$node_ip" "$work" 1
device=$OLAD_DEVICE
echo "ok: olad is up in $node_ns at $node_ip, Art-Net device $device input port 0 -> universe 1"

# olad hands on whatever reaches universe 1.
seen=$work/seen
olad_listen "$peer" 1 "$seen"

# Waits (bounded) until olad's universe 1 starts with $1.
wait_values() {
    local want=$1 i
    for i in $(seq 100); do
        grep -v registered "$seen" | grep -q "^$want" && return 0
        sleep 0.1
    done
    return 1
}

# ---- Capture on the controller's side ------------------------------------------------
pcap=$work/discovery.pcap
ip netns exec "$ctl_ns" tshark -i "$ctl_if" -f "udp port 6454" -w "$pcap" -a duration:100 > /dev/null 2> "$work/tshark.err" &
capture_pid=$!
pids+=("$capture_pid")
for _ in $(seq 100); do grep -q "Capturing on" "$work/tshark.err" 2>/dev/null && break; sleep 0.1; done
grep -q "Capturing on" "$work/tshark.err" || { cat "$work/tshark.err"; skip "tshark cannot capture here"; }
sleep 1  # dumpcap's filter is in place a moment after it says so

# Universe 1 is Art-Net port-address 1: the menu's port 2.
# ---- From the settings file, as a start from the desktop menu finds it --------------
xdg=$work/xdg
mkdir -p "$xdg/lumiroute"
echo "output = artnet" > "$xdg/lumiroute/lumiroute.conf"
# Runs the output from the file for 3 s with channel 1 at $2; olad must get it.
from_file() {
    local setup=$1 value=$2
    in_ctl env -u LUMIROUTE_DMX XDG_CONFIG_HOME="$xdg" HOME="$work" timeout 20 "$driver" 2 3 1="$value" 480=78 \
        > "$work/file-$setup.txt" 2> "$work/file-$setup.err" ||
        fail "$setup: lumiroute.conf with output = artnet did not open: $(head -3 "$work/file-$setup.err")"
    wait_values "$value," ||
        fail "$setup: lumiroute.conf with output = artnet: olad's universe 1 did not get $value: $(tail -1 "$seen" | cut -c1-40)"
    grep -q "not polled" "$work/file-$setup.err" && fail "$setup: $(grep "not polled" "$work/file-$setup.err")"
    echo "ok: $setup: lumiroute.conf with output = artnet reached olad: $(tr '\n' ' ' < "$work/file-$setup.txt")"
}
with_brd_from=$(date +%s.%N)
from_file "with brd" 11
with_brd_to=$(date +%s.%N)

# The same address again, added without a broadcast address.
ip -n "$ctl_ns" addr flush dev "$ctl_if"
ip -n "$ctl_ns" addr add "$ctl_ip/24" dev "$ctl_if" || fail "cannot add $ctl_ip/24 without brd"
ip -n "$ctl_ns" -4 addr show dev "$ctl_if" | grep -q " brd " &&
    fail "the address still has a broadcast address: $(ip -n "$ctl_ns" -4 addr show dev "$ctl_if" | grep inet)"
echo "ok: $ctl_if now reads: $(ip -n "$ctl_ns" -4 addr show dev "$ctl_if" | grep inet | sed 's/^ *//')"
without_brd_from=$(date +%s.%N)
from_file "without brd" 12

# ---- LUMIROUTE_DMX=artnet, still without brd: found, sent to, then dropped ------------
# Beside it an interface whose /32 address has no broadcast address: not polled, and
# said once however many polls go out.
lone_if=lrs$$
ip -n "$ctl_ns" link add "$lone_if" type veth peer name "${lone_if}b" || fail "cannot make a second veth pair"
ip -n "$ctl_ns" addr add 192.0.2.9/32 dev "$lone_if"
ip -n "$ctl_ns" link set "${lone_if}b" up
ip -n "$ctl_ns" link set "$lone_if" up
ip netns exec "$ctl_ns" env LUMIROUTE_DMX=artnet "$driver" 2 40 1=10 2=200 3=0 8=255 480=77 > "$work/env.txt" 2> "$work/env.err" &
driver_pid=$!
pids+=("$driver_pid")
wait_values "10,200,0,0,0,0,0,255" || fail "olad's universe 1 did not get the event: $(tail -1 "$seen" | cut -c1-60)"
got=$(grep -v registered "$seen" | tail -1)
[ "$(echo "$got" | cut -d, -f480)" = 77 ] || fail "channel 480 in olad is not 77"
echo "ok: LUMIROUTE_DMX=artnet found olad and its universe 1 got the event's values"
sleep 3  # olad answers another poll or two

stop_pid "$OLAD_PID" KILL 2>/dev/null
OLAD_PID=""
killed_at=$(date +%s.%N)
echo "ok: olad killed"
removed=""
for _ in $(seq 200); do
    removed=$(awk 'NF == 2 && $2 == "subscribers" {print $1}' "$work/env.txt" | tail -1)
    [ -n "$removed" ] && awk -v r="$removed" -v k="$killed_at" 'BEGIN {exit !(r > k)}' && break
    removed=""
    sleep 0.1
done
[ -n "$removed" ] || fail "the output still lists olad 20 s after it was killed: $(tail -1 "$work/env.txt")"
sleep 3  # the universe's keep-alives would have gone out by now
stop_pid "$driver_pid"
sleep 0.5
said=$(grep -c "not polled" "$work/env.err")
[ "$said" -eq 1 ] && grep -q "interface \"$lone_if\" (192.0.2.9/32) is not polled" "$work/env.err" ||
    fail "the /32 interface was said $said times, not once: $(head -3 "$work/env.err")"
echo "ok: said once: $(grep "not polled" "$work/env.err")"
stop_pid "$capture_pid" INT

# ---- What went over the wire -----------------------------------------------------------
fields() {
    local args=() f
    for f in "$@"; do args+=(-e "$f"); done
    tshark -r "$pcap" -Y artnet -T fields -E separator=, -E occurrence=f "${args[@]}" 2>/dev/null
}
fields frame.time_epoch ip.src ip.dst artnet.header.opcode _ws.malformed > "$work/all.txt"
awk -F, '$5 != ""' "$work/all.txt" | grep -q . && fail "tshark found malformed Art-Net packets"
awk -F, '$4 == "0x5000" && $3 != "'"$node_ip"'"' "$work/all.txt" | grep -q . &&
    fail "an ArtDmx went elsewhere than to olad by unicast: $(awk -F, '$4 == "0x5000"' "$work/all.txt" | cut -d, -f3 | sort -u | tr '\n' ' ')"
# Each set-up polled the directed broadcast and heard olad; no poll went to our own address.
for setup in with without; do
    from_var=${setup}_brd_from
    from=${!from_var}
    to=$killed_at
    [ "$setup" = with ] && to=$with_brd_to
    polls=$(awk -F, -v a="$from" -v b="$to" \
        '$4 == "0x2000" && $2 == "'"$ctl_ip"'" && $3 == "192.0.2.255" && $1 >= a && $1 <= b' "$work/all.txt" | wc -l)
    replies=$(awk -F, -v a="$from" -v b="$to" '$4 == "0x2100" && $2 == "'"$node_ip"'" && $1 >= a && $1 <= b' \
        "$work/all.txt" | wc -l)
    [ "$polls" -gt 0 ] || fail "$setup brd: no ArtPoll to the directed broadcast 192.0.2.255"
    [ "$replies" -gt 0 ] || fail "$setup brd: no ArtPollReply from olad"
    echo "ok: $setup brd: $polls ArtPolls to 192.0.2.255, $replies ArtPollReplies from olad"
done
awk -F, '$4 == "0x2000" && $2 == "'"$ctl_ip"'" && $3 == "'"$ctl_ip"'"' "$work/all.txt" | grep -q . &&
    fail "an ArtPoll went to our own address $ctl_ip"

first_reply=$(awk -F, '$4 == "0x2100" && $2 == "'"$node_ip"'" {print $1; exit}' "$work/all.txt")
first_dmx=$(awk -F, -v after="$first_reply" '$4 == "0x5000" && $1 >= after {print $1; exit}' "$work/all.txt")
last_reply=$(awk -F, '$4 == "0x2100" && $2 == "'"$node_ip"'" {t = $1} END {print t}' "$work/all.txt")
[ -n "$first_reply" ] && [ -n "$first_dmx" ] || fail "no ArtPollReply from olad followed by ArtDmx"
late=$(awk -F, -v r="$removed" '$4 == "0x5000" && $1 > r + 0.05' "$work/all.txt" | wc -l)
[ "$late" -eq 0 ] || fail "$late ArtDmx after olad was dropped"
polls_between=$(awk -F, -v a="$last_reply" -v r="$removed" '$4 == "0x2000" && $2 == "'"$ctl_ip"'" && $1 > a && $1 <= r + 0.05' \
    "$work/all.txt" | wc -l)

echo "one discovery round as tshark prints it:"
round_start=$(awk -F, -v d="$first_dmx" '$4 == "0x2000" && $2 == "'"$ctl_ip"'" && $1 <= d {t = $1} END {print t}' \
    "$work/all.txt")
tshark -r "$pcap" -Y "artnet && frame.time_epoch >= $round_start && frame.time_epoch <= $first_dmx + 0.001" 2>/dev/null |
    head -8
tshark -r "$pcap" -Y "artnet.poll_reply && ip.src == $node_ip" -O artnet 2>/dev/null |
    grep -m 4 -E "Short Name:|Type of Port 1:|Universe of output port 1:|Style:" | sed 's/^ */    olad says: /'
awk -v a="$first_reply" -v b="$first_dmx" 'BEGIN {printf "measured: first reply -> first ArtDmx: %.1f ms\n", (b - a) * 1000}'
awk -v a="$last_reply" -v b="$removed" -v n="$polls_between" \
    'BEGIN {printf "measured: last reply -> removal: %.2f s (%d polls sent in between, the last of them the removal)\n", b - a, n}'
echo "ok: every ArtDmx went to $node_ip by unicast; none after olad was dropped"
