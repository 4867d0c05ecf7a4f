#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An independent dissector reads what the network outputs send: tshark captures the
# packets of peer_send on loopback and must find no malformed packet, and the
# universe, sequence numbers and priority (sACN, unicast and multicast) or universe,
# sequence numbers and length (Art-Net) that were sent. sACN multicast also lists its
# universe for discovery, to 239.255.250.214; unicast must not.
#
# Runs inside a network namespace of its own with only loopback up when it can, so
# no other traffic mixes in and multicast cannot reach a network card either way.
# Usage: tshark_dissect.sh PEER_SEND        Exit 77: skipped, with the reason.
set -euo pipefail

send=${1:?usage: tshark_dissect.sh PEER_SEND}
skip() { echo "SKIP: $*"; exit 77; }

command -v tshark >/dev/null 2>&1 || skip "tshark is not installed (scripts/setup installs it)"

if [ -z "${LUMIROUTE_PEER_NETNS:-}" ]; then
    if unshare -rn true 2>/dev/null; then
        exec env LUMIROUTE_PEER_NETNS=1 unshare -rn bash "$0" "$@"
    fi
    echo "note: no network namespace here; capturing on the shared loopback, filtered by port"
else
    ip link set lo up 2>/dev/null || skip "cannot bring loopback up in the test's network namespace"
fi

work=$(mktemp -d)
capture_pid=""
cleanup() {
    if [ -n "$capture_pid" ]; then kill "$capture_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

events=5
failures=0
fail() { echo "FAIL [$mode]: $*"; failures=$((failures + 1)); }

# Captures what `peer_send MODE PORT` sends into $work/MODE.pcap. Every wait is bounded.
capture() {
    local port=$1 pcap="$work/$mode.pcap" err="$work/$mode.err"
    tshark -i lo -f "udp port $port" -w "$pcap" -a duration:30 >/dev/null 2>"$err" &
    capture_pid=$!
    local i
    for i in $(seq 100); do
        grep -q "Capturing on" "$err" 2>/dev/null && break
        kill -0 "$capture_pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! grep -q "Capturing on" "$err" 2>/dev/null; then
        cat "$err"
        skip "tshark cannot capture on lo here"
    fi
    # dumpcap says "Capturing on" a moment before its filter runs on a busy machine.
    sleep 1
    timeout 20 "$send" "$mode" "$port" "$events" || fail "peer_send exited with $?"
    sleep 1  # the last packets through the capture buffer
    kill -INT "$capture_pid" 2>/dev/null || true
    for i in $(seq 50); do
        kill -0 "$capture_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$capture_pid" 2>/dev/null || true
    wait "$capture_pid" 2>/dev/null || true
    capture_pid=""
}

discovery_group=239.255.250.214

# Prints the given fields of every UDP packet that passes the display filter $shown
# (default: all), comma-separated, one packet a line. The capture's port is random, so
# a dissector that tshark ties to that port number (A21 on 23272, say) must not win:
# the protocols' own dissectors are tried first, and Art-Net's is named for the port.
dissect() {
    local args=() decode=() f
    for f in "$@"; do args+=(-e "$f"); done
    [ "$mode" = artnet ] && decode=(-d "udp.port==$port,artnet")
    tshark -r "$work/$mode.pcap" --enable-heuristic acn -o acn.dmx_enable:TRUE -o udp.try_heuristic_first:TRUE \
        "${decode[@]}" -Y "udp${shown:+ && ($shown)}" \
        -T fields -E separator=, -E occurrence=f "${args[@]}" -e _ws.malformed 2>/dev/null
}

# The universe discovery packets of a multicast run: one at the first frame, listing
# universe 2 alone on page 0 of 0. Wireshark learnt E1.31 universe discovery only after
# the tshark some systems ship; that one sees plain data, so there the root layer's
# bytes are read instead, and the note says so.
check_discovery() {
    local shown="ip.dst == $discovery_group"
    if tshark -G fields 2>/dev/null | grep -q $'\tacn\.dmx\.discovery\.list\t'; then
        dissect ip.dst acn.protocol_id acn.dmx.extension.vector acn.dmx.discovery.vector acn.dmx.discovery.page \
            acn.dmx.discovery.last_page acn.dmx.discovery.list >"$work/$mode.discovery.txt"
        echo "[$mode] tshark: ip.dst,root vector,framing vector,discovery vector,page,last page,universes,malformed"
        cat "$work/$mode.discovery.txt"
        [ "$(wc -l <"$work/$mode.discovery.txt")" -eq 1 ] || fail "expected one universe discovery packet"
        if awk -F, -v d="$discovery_group" '$1 != d || $2 != 8 || $3 != 2 || $4 != 1 || $5 != 0 || $6 != 0 ||
                $7 != 2 || $8 != ""' "$work/$mode.discovery.txt" | grep -q .; then
            fail "universe discovery packet not as sent"
        fi
    else
        echo "note: this tshark ($(tshark --version 2>/dev/null | head -1 | grep -o '[0-9][0-9.]*' | head -1))" \
            "does not dissect E1.31 universe discovery; reading its root layer's bytes"
        dissect ip.dst udp.length data.data >"$work/$mode.discovery.txt"
        echo "[$mode] tshark: ip.dst,udp length,payload,malformed"
        cat "$work/$mode.discovery.txt"
        [ "$(wc -l <"$work/$mode.discovery.txt")" -eq 1 ] || fail "expected one universe discovery packet"
        # preamble 16, postamble 0, "ASC-E1.17", root length 106 (flags 7), vector 8;
        # after the CID: framing length 84, vector 2; discovery length 10, vector 1,
        # page 0, last page 0, universe 2.
        if awk -F, -v d="$discovery_group" '$1 != d || $2 != 130 || $4 != "" ||
                substr($3, 1, 44) != "001000004153432d45312e3137000000706a00000008" ||
                substr($3, 77, 12) != "705400000002" || substr($3, 225) != "700a000000010000" "0002"' \
                "$work/$mode.discovery.txt" | grep -q .; then
            fail "universe discovery packet not as sent"
        fi
    fi
}

# Sequence numbers (one a line) must start at $1 and go up by one, wrapping past 255 to $2.
consecutive() {
    awk -v first="$1" -v wrap_to="$2" '
        NR == 1 && $1 != first { bad = 1 }
        NR > 1 && $1 != (prev == 255 ? wrap_to : prev + 1) { bad = 1 }
        { prev = $1 }
        END { exit bad }'
}

port=${TSHARK_PORT:-$((20000 + RANDOM % 20000))}

for mode in sacn sacn-multicast; do
    capture "$port"
    shown="ip.dst != $discovery_group" dissect ip.dst acn.dmx.universe acn.dmx.seq_number acn.dmx.priority \
        acn.dmx.options >"$work/$mode.txt"
    echo "[$mode] tshark: ip.dst,universe,seq,priority,options,malformed"
    cat "$work/$mode.txt"
    n=$(wc -l <"$work/$mode.txt")
    want_dst=127.0.0.1
    [ "$mode" = sacn-multicast ] && want_dst=239.255.0.2
    [ "$n" -ge $((events + 3)) ] || fail "$n packets, expected at least $((events + 3))"
    awk -F, '$6 != ""' "$work/$mode.txt" | grep -q . && fail "malformed packets"
    awk -F, -v d="$want_dst" '$1 != d || $2 != 2 || $4 != 100' "$work/$mode.txt" | grep -q . &&
        fail "destination other than $want_dst, universe other than 2 or priority other than 100"
    cut -d, -f3 "$work/$mode.txt" | consecutive 0 0 || fail "sequence numbers do not count up from 0"
    # Only the last three (the goodbye) carry stream-terminated (0x40).
    opts=$(cut -d, -f5 "$work/$mode.txt" | tr '\n' ' ')
    want=$(printf '0 %.0s' $(seq $((n - 3))); printf '64 %.0s' 1 2 3)
    [ "$opts" = "$want" ] || fail "options were: $opts; expected: $want"
    if [ "$mode" = sacn-multicast ]; then
        check_discovery
    else
        if shown="ip.dst == $discovery_group" dissect ip.dst | grep -q .; then fail "unicast sent universe discovery"; fi
    fi
    port=$((port + 1))
done

mode=artnet
capture "$port"
dissect artnet.output.universe artnet.output.sequence artnet.output.length >"$work/$mode.txt"
echo "[$mode] tshark: universe,sequence,length,malformed"
cat "$work/$mode.txt"
n=$(wc -l <"$work/$mode.txt")
[ "$n" -ge $((events + 1)) ] || fail "$n packets, expected at least $((events + 1))"
awk -F, '$4 != ""' "$work/$mode.txt" | grep -q . && fail "malformed packets"
awk -F, '$1 != 1 || $3 != 512' "$work/$mode.txt" | grep -q . && fail "universe other than 1 or length other than 512"
cut -d, -f2 "$work/$mode.txt" | consecutive 1 1 || fail "sequence numbers do not count up from 1"

# Art-Net discovery: polls leave through an interface with a broadcast address, so only
# inside this test's own namespace, through a veth pair on TEST-NET-1 whose both ends
# stay in it; the console and the node that answer are a second address on its subnet
# (on lo, so that it is not polled), since replies go to the Art-Net port of a poll's
# source and a node counts only from the address it names.
artnet_discovery() {
    mode=artnet-discovery
    if [ -z "${LUMIROUTE_PEER_NETNS:-}" ]; then
        echo "[$mode] skipped: polls go to a broadcast address, and there is no namespace of our own here"
        return
    fi
    if ! { ip link add lrdisc0 type veth peer name lrdisc1 && ip addr add 192.0.2.1/24 brd + dev lrdisc0 &&
        ip link set lrdisc1 up && ip link set lrdisc0 up && ip addr add 192.0.2.2/32 dev lo; } 2>/dev/null; then
        echo "[$mode] skipped: cannot make a veth pair in the test's namespace"
        return
    fi
    local pcap="$work/$mode.pcap" err="$work/$mode.err" i
    tshark -i any -f "udp port 6454" -w "$pcap" -a duration:30 >/dev/null 2>"$err" &
    capture_pid=$!
    for i in $(seq 100); do
        grep -q "Capturing on" "$err" 2>/dev/null && break
        kill -0 "$capture_pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q "Capturing on" "$err" 2>/dev/null || { cat "$err"; fail "tshark cannot capture on any"; return; }
    sleep 1
    timeout 20 "$send" artnet-discovery lrdisc0 192.0.2.2 || fail "peer_send exited with $?"
    sleep 1
    kill -INT "$capture_pid" 2>/dev/null || true
    for i in $(seq 50); do kill -0 "$capture_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$capture_pid" 2>/dev/null || true
    wait "$capture_pid" 2>/dev/null || true
    capture_pid=""

    local got
    got=$(tshark -r "$pcap" -Y "artnet.poll && udp.srcport == 6454" -T fields -E separator=, \
        -e ip.dst -e artnet.header.protver -e artnet.poll.talktome -e _ws.malformed 2>/dev/null | sort -u)
    echo "[$mode] our ArtPoll: ip.dst,protver,talktome,malformed: $got"
    [ "$got" = "192.0.2.255,14,0x02," ] || fail "ArtPoll: $got"
    [ "$(tshark -r "$pcap" -Y "artnet.poll && udp.srcport == 6454" 2>/dev/null | wc -l)" -ge 2 ] ||
        fail "fewer than two poll rounds"

    # Its answers to the console (the rest answer its own polls).
    local to_console="artnet.poll_reply && artnet.poll_reply.style == 1 && ip.dst == 192.0.2.2"
    tshark -r "$pcap" -Y "$to_console" -T fields -E separator='|' \
        -e ip.dst -e artnet.poll_reply.ip_address -e artnet.poll_reply.port_nr -e artnet.poll_reply.style \
        -e artnet.poll_reply.short_name -e artnet.poll_reply.oem -e artnet.poll_reply.esta_man \
        -e artnet.poll_reply.num_ports -e artnet.poll_reply.port_types_1 -e artnet.poll_reply.good_input_1 \
        -e artnet.poll_reply.swin_1 -e artnet.poll_reply.node_report -e udp.length -e _ws.malformed \
        2>/dev/null >"$work/$mode.txt"
    echo "[$mode] our ArtPollReply: dst|ip|port|style|short name|oem|esta|ports|type|good input|swin|report|udp length|malformed"
    cat "$work/$mode.txt"
    [ "$(wc -l <"$work/$mode.txt")" -eq 2 ] || fail "$(wc -l <"$work/$mode.txt") controller replies to two polls"
    awk -F'|' '$1 != "192.0.2.2" || $2 != "192.0.2.1" || $3 != 6454 || $4 != "0x01" || $5 != "Lumiroute" ||
        $6 != "0x00ff" || $7 != "0x7ff0" || $8 != 1 || $9 != "0x40" || $10 != "0x80" || $11 != 1 ||
        $13 != 247 || $14 != ""' "$work/$mode.txt" | grep -q . && fail "ArtPollReply fields are not as sent"
    cut -d'|' -f12 "$work/$mode.txt" | sed -n 's/^#0001 \[\([0-9]*\)\] .*/\1/p' | awk '
        NR > 1 && $1 + 0 <= prev { bad = 1 }
        { prev = $1 + 0; n++ }
        END { exit bad || n != 2 }' || fail "the node report does not count up"
    tshark -r "$pcap" -Y "$to_console" -O artnet 2>/dev/null |
        grep -m 1 "Style:" | sed "s/^ */[$mode] tshark: /" || true

    got=$(tshark -r "$pcap" -Y "artnet.output" -T fields -E separator=, -e ip.dst -e artnet.output.universe \
        -e _ws.malformed 2>/dev/null | sort -u)
    echo "[$mode] ArtDmx: ip.dst,universe,malformed: $got"
    [ "$got" = "192.0.2.2,1," ] || fail "ArtDmx went elsewhere than to the one node that answered: $got"
}
artnet_discovery

[ "$failures" -eq 0 ] && echo "tshark found every packet well formed and as sent"
exit $((failures > 0))
