#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The OLA output against a real olad: inside a network namespace of its own (only lo,
# nothing reaches a network card) olad runs as the olad user with a private config
# folder in which every plugin is disabled; the program's backend sends to universe 1
# through the client library, and a second client registered for universe 1 prints
# what olad hands on (its registration is also what makes olad create the universe).
# Exit 77 (skipped) where that cannot run.
#
#   ola_daemon.sh OLA_PEER [latency EVENTS]
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

peer=${1:-}
[ -n "$peer" ] && [ -x "$peer" ] || skip "this build has no OLA support (libola-dev missing)"
[ "$(id -u)" -eq 0 ] || skip "needs root for a private network namespace and the olad user"
for tool in unshare setpriv ip olad ola_plugin_info ola_plugin_state timeout; do
    command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages ola, util-linux, iproute2)"
done
id olad >/dev/null 2>&1 || skip "no olad user (Debian package ola)"

if [ "${OLA_PEER_NETNS:-}" != 1 ]; then
    unshare -n true 2>/dev/null || skip "unshare -n is not permitted here"
    exec env OLA_PEER_NETNS=1 timeout -k 5 100 unshare -n bash "$0" "$@"
fi
ip link set lo up || fail "cannot bring lo up in the namespace"

# Before any olad: the open fails, and quickly.
start=$(date +%s%N)
"$peer" open 1 && fail "open succeeded with no olad running"
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$elapsed" -lt 1500 ] || fail "a failed open took $elapsed ms"
echo "ok: no olad, open fails after $elapsed ms"

conf=$(mktemp -d)
olad_pid=""
cleanup() {
    if [ -n "$olad_pid" ]; then
        kill "$olad_pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$olad_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$olad_pid" 2>/dev/null
    fi
    rm -rf "$conf"
}
trap cleanup EXIT

# Every plugin this olad might load, each switched off: the client needs none of them,
# since its data reaches the universe without any device.
for plugin in artnet dmx4linux dummy e131 espnet ftdidmx gpio karate kinet milinst nanoleaf opendmx \
              openpixelcontrol osc ovdmx pathport renard sandnet shownet spi stageprofi uartdmx uddc \
              usbdmx usbpro usbserial; do
    echo "enabled = false" > "$conf/ola-$plugin.conf"
done
chown -R olad "$conf"
chmod 700 "$conf"

setpriv --reuid=olad --regid="$(id -g olad)" --clear-groups \
    olad --no-http --no-register-with-dns-sd -c "$conf" -l 2 > "$conf/olad.log" 2>&1 &
olad_pid=$!
up=false
for _ in $(seq 50); do
    if ola_plugin_info >/dev/null 2>&1; then up=true; break; fi
    kill -0 "$olad_pid" 2>/dev/null || break
    sleep 0.1
done
$up || { cat "$conf/olad.log" >&2; fail "olad did not come up"; }

# A plugin missing from the list above would have started with its defaults.
for id in $(ola_plugin_info | sed -n 's/^ *\([0-9]\+\).*/\1/p'); do
    if ola_plugin_state -p "$id" 2>/dev/null | grep -qi "enabled: *true\|active: *true"; then
        fail "plugin $id is enabled: $(ola_plugin_state -p "$id" | head -3 | tr '\n' ' ')"
    fi
done

if [ "${2:-}" = latency ]; then
    "$peer" latency "${3:-500}"
    exit $?
fi

# The backend sends one event; olad must hand on exactly those values for universe 1.
seen=$conf/seen
"$peer" listen 1 8000 > "$seen" &
listener=$!
for _ in $(seq 50); do grep -q registered "$seen" && break; sleep 0.1; done
grep -q registered "$seen" || fail "the listening client did not register universe 1"
"$peer" send 1 1000 1=10 2=200 3=0 8=255 480=77 || fail "the backend could not open universe 1"
kill "$listener" 2>/dev/null
wait "$listener" 2>/dev/null
got=$(grep -v registered "$seen" | tail -1)
want="10,200,0,0,0,0,0,255"
echo "olad handed on: ${got:0:40}... (channel 480: $(echo "$got" | cut -d, -f480))"
[ "${got:0:${#want}}" = "$want" ] || fail "olad handed on ${got:0:60}, wanted $want..."
[ "$(echo "$got" | cut -d, -f480)" = 77 ] || fail "channel 480 is not 77"
[ "$(echo "$got" | cut -d, -f481)" = 0 ] || fail "channel 481 is not 0"
echo "ok: olad received the event's values on universe 1"

# The daemon going away: the next open fails again, without hanging.
kill "$olad_pid"
for _ in $(seq 50); do kill -0 "$olad_pid" 2>/dev/null || break; sleep 0.1; done
olad_pid=""
"$peer" open 1 && fail "open succeeded after olad stopped"
echo "ok: after olad stopped, open fails"
