#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The four-scanner rig of rig_wire.sh on a real Art-Net node. Two network namespaces made
# here, joined by a veth pair with addresses from TEST-NET-1: olad (Art-Net plugin only,
# its input port 0 patched to OLA universe 0, which takes Art-Net port-address 0) at
# 192.0.2.2, and the desk at 192.0.2.1 running the program under its own Xvfb with
# lumiroute.conf's `output = artnet` and the OSC remote on its loopback. The output must
# find olad by discovery, and what olad hands on for its universe (read by an OLA client)
# must carry every follower through its mounting for a live move, and every follower its
# own step, frame by frame, for two rounds of a played three-step scene. Exit 77
# (skipped) where namespaces, olad or Xvfb cannot run.
#
#   rig_olad.sh PROGRAM OLA_PEER
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/osc_lib.bash"
source "$here/olad_artnet.bash"
program=${1:?usage: rig_olad.sh PROGRAM OLA_PEER}
peer=${2:-}

if [ -z "${RIG_OLAD_DESK:-}" ]; then
    olad_can_run "$peer" "liblo-tools, xvfb, xdotool" stdbuf oscsend oscdump Xvfb xdotool python3
    [ "${RIG_OLAD_BOUNDED:-}" = 1 ] || exec env RIG_OLAD_BOUNDED=1 timeout -k 5 45 bash "$0" "$@"
    source "$here/netns_pair.bash"
    netns_pair "lr-node-$$" "lr-desk-$$" "lrn$$" "lrd$$"
    ip -n "lr-node-$$" addr add 192.0.2.2/24 brd + dev "lrn$$"
    ip -n "lr-desk-$$" addr add 192.0.2.1/24 brd + dev "lrd$$"
    ip netns exec "lr-desk-$$" env RIG_OLAD_DESK="lr-desk-$$" RIG_OLAD_NODE="lr-node-$$" bash "$0" "$@"
    exit $?
fi

# ---- inside the desk's namespace ------------------------------------------------------
source "$here/../e2e/lib.bash"
source "$here/rig_lib.bash"

start_olad_artnet "$RIG_OLAD_NODE" 192.0.2.2 "$E2E_TMP" 0
E2E_PIDS+=("$OLAD_PID")
# The frames as olad hands them on, in the catcher's form: channel 1 the first field.
CAPTURE=$E2E_TMP/olad_frames.txt
CAPTURE_LEAD=0
olad_listen "$peer" 0 "$CAPTURE" " "
E2E_PIDS+=("$OLAD_LISTENER_PID")

osc_settings
echo "output = artnet" >>"$XDG_CONFIG_HOME/lumiroute/lumiroute.conf"
unset LUMIROUTE_DMX
write_truss_rig "$XDG_CONFIG_HOME/lumiroute/rig.conf"
start_oscdump
start_xvfb
start_program "$program"
wait_for_window
frames() { grep -c '^[0-9]' "$CAPTURE"; }
wait_for 100 test "$(frames)" -gt 0 ||
    fail "olad got no frame from the output's discovery: $(cat "$E2E_TMP/program.err")"
check_rig 1 "$(packets)" || fail "the frames from discovery on"

rig_live_move
record_three_steps
start_playing
check_played_rounds

kill -0 "$PROGRAM_PID" || fail "the program ended"
stop_program
echo "ok: the rig on olad's universe, $(frames) frames"
