#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program's OSC remote against a second, independent OSC implementation
# (osc-js from the npm registry, run by node), two clients at once, each listening on
# the port it sends from, in a network namespace of its own: one client's change
# reaches the other as feedback (the time it took is printed), a colour, a pan/tilt
# pair and a scene with PLAY reach the Art-Net wire, a click at the desk reaches both,
# ping/pong. Exit 77 (skipped) where that cannot run, or osc-js cannot be installed.
#
#   osc_two_clients.sh PROGRAM ARTNET_CAPTURE LAYOUT_POSITION NODE_FOLDER
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }

if [ -z "${LUMIROUTE_OSC_NETNS:-}" ]; then
    [ "$(id -u)" -eq 0 ] || skip "needs root for a network namespace"
    for tool in ip unshare timeout node npm Xvfb xdotool; do
        command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages iproute2, util-linux, nodejs, npm, xvfb, xdotool)"
    done
    unshare -n true 2>/dev/null || skip "cannot make a network namespace here"
    # osc-js is installed once into the build folder, before the namespace cuts the network.
    node_folder=${4:?usage: osc_two_clients.sh PROGRAM ARTNET_CAPTURE LAYOUT_POSITION NODE_FOLDER}
    if [ ! -e "$node_folder/node_modules/osc-js/package.json" ]; then
        mkdir -p "$node_folder"
        timeout 120 npm install --prefix "$node_folder" --no-audit --no-fund --silent osc-js@2.4.1 >/dev/null 2>&1 ||
            skip "osc-js could not be installed from the npm registry"
    fi
    exec timeout -k 5 110 unshare -n -- env LUMIROUTE_OSC_NETNS=1 NODE_PATH="$node_folder/node_modules" bash "$0" "$@"
fi

ip link set lo up || { echo "FAIL: lo does not come up" >&2; exit 1; }
source "$(dirname "$0")/../e2e/lib.bash"
program=$1
capture=$2
use_layout "$3"
peer="$(dirname "$0")/osc_js_peer.js"

OSC_PORT=9000
export XDG_CONFIG_HOME="$E2E_TMP/config"
mkdir -p "$XDG_CONFIG_HOME/lumiroute"
echo "osc = 127.0.0.1:$OSC_PORT" >"$XDG_CONFIG_HOME/lumiroute/lumiroute.conf"

start_xvfb
start_capture "$capture" 100
start_program "$program"
wait_for_window
wait_for 50 test -s "$CAPTURE" || fail "no Art-Net packet after start-up"
find_client_area

# Two clients, A on port 9101 and B on 9102; what each is to send goes into its FIFO.
for client in a b; do
    mkfifo "$E2E_TMP/$client.in"
done
node "$peer" 9101 "$OSC_PORT" <"$E2E_TMP/a.in" >"$E2E_TMP/a.out" 2>&1 &
E2E_PIDS+=($!)
node "$peer" 9102 "$OSC_PORT" <"$E2E_TMP/b.in" >"$E2E_TMP/b.out" 2>&1 &
E2E_PIDS+=($!)
exec 7>"$E2E_TMP/a.in" 8>"$E2E_TMP/b.in"
wait_for 100 grep -q open "$E2E_TMP/a.out" || fail "osc-js peer A did not open: $(cat "$E2E_TMP/a.out")"
wait_for 100 grep -q open "$E2E_TMP/b.out" || fail "osc-js peer B did not open: $(cat "$E2E_TMP/b.out")"

seen() { grep -qF -- " $2" "$E2E_TMP/$1.out"; }
expect() { wait_for 50 seen "$1" "$2" || fail "client $1 never got '$2': $(tail -n 5 "$E2E_TMP/$1.out")"; }

# Each subscribes with two pings (the second proves its address) and gets its pongs and
# the whole state.
echo "/lumiroute/ping 1" >&7
echo "/lumiroute/ping 2" >&8
expect a "/lumiroute/pong 1"
expect b "/lumiroute/pong 2"
echo "/lumiroute/ping 3" >&7
echo "/lumiroute/ping 4" >&8
expect a "/lumiroute/steptime 01:00"
expect b "/lumiroute/steptime 01:00"
sleep 0.2

# A's change reaches B.
echo "/lumiroute/colour 4" >&7
expect_slots 5 5 "52"
expect b "/lumiroute/colour 4"
sent=$(awk '$2 == "sent" && $3 == "/lumiroute/colour" { t = $1 } END { print t }' "$E2E_TMP/a.out")
got=$(awk '$2 == "/lumiroute/colour" && $3 == "4" { print $1; exit }' "$E2E_TMP/b.out")
echo "client A's colour reached client B as feedback after $(awk -v s="$sent" -v g="$got" 'BEGIN { printf "%.2f", g - s }') ms"

echo "/lumiroute/pantilt 10 20" >&8
expect_slots 1 2 "10 20"
expect a "/lumiroute/pantilt 10 20"

# A click at the desk reaches both.
click_control VFarbe6
expect_slots 5 5 "84"
expect a "/lumiroute/colour 6"
expect b "/lumiroute/colour 6"

# A scene recorded and played by B; A sees it play.
for command in /lumiroute/edit /lumiroute/step/forward "/lumiroute/gobo 5" /lumiroute/end /lumiroute/play; do
    echo "$command" >&8
    sleep 0.1
done
expect a "/lumiroute/playing true"
expect_slots 4 4 "142"   # step 2's gobo, a second later
echo "/lumiroute/stop 1" >&7
expect b "/lumiroute/playing false"

exec 7>&- 8>&-
stop_program
