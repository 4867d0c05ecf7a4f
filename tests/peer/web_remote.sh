#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The phone remote in a real browser. Two network namespaces made here, joined by a veth
# pair with addresses from TEST-NET-1: the desk (192.0.2.1) runs the program under its
# own Xvfb with `web = 0.0.0.0:8080` and its Art-Net going to a catcher on loopback; the
# phone (192.0.2.2) has only the browser. Headless Chromium at 360 x 640 with touch:
#   on the desk's loopback: no code, a tap and a touch drag reach the wire, a scene is
#   recorded, played and stopped, desk clicks show, a box at the desk refuses, the page
#   reconnects after the server drops it, other origins and oversized requests refused;
#   from the phone: the code is asked, wrong codes refused and locked out, the right one
#   pairs, and the paired phone steers, plays and sees the desk.
# Exit 77 (skipped) where namespaces or Chromium cannot run.
#
#   web_remote.sh PROGRAM ARTNET_CAPTURE LAYOUT_POSITION
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
program=${1:?usage: web_remote.sh PROGRAM ARTNET_CAPTURE LAYOUT_POSITION}
capture_tool=${2:?}
layout_tool=${3:?}
# Debian's own Python, which has Debian's Selenium, whatever else is first on the PATH.
py=/usr/bin/python3
[ -x "$py" ] || py=python3

if [ -z "${WEB_REMOTE_DESK:-}" ]; then
    [ "$(id -u)" -eq 0 ] || skip "needs root for network namespaces"
    for tool in ip ss timeout Xvfb xdotool chromium chromedriver; do
        command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages iproute2, xvfb, xdotool, chromium, chromium-driver)"
    done
    "$py" -c 'import selenium' 2>/dev/null || skip "no Selenium for Python (Debian package python3-selenium)"
    if [ "${WEB_REMOTE_BOUNDED:-}" != 1 ]; then
        bound=170
        [ "${WEB_REMOTE_FIGURES:-}" = 1 ] && bound=420
        exec env WEB_REMOTE_BOUNDED=1 timeout -k 5 "$bound" bash "$0" "$@"
    fi
    desk=lr-desk-$$
    phone=lr-phone-$$
    source "$here/netns_pair.bash"
    netns_pair "$desk" "$phone" lrd$$ lrp$$
    ip -n "$desk" addr add 192.0.2.1/24 dev lrd$$
    ip -n "$phone" addr add 192.0.2.2/24 dev lrp$$
    # 127.0.0.2 is the foreign site's address on the desk's loopback.
    ip netns exec "$desk" env WEB_REMOTE_DESK="$desk" WEB_REMOTE_PHONE="$phone" bash "$0" "$@"
    exit $?
fi

# ---- inside the desk's namespace ------------------------------------------------------
source "$here/../e2e/lib.bash"
start_xvfb
use_layout "$layout_tool"
start_capture "$capture_tool" 410 --stamp
export CAPTURE_LEAD
export XDG_CONFIG_HOME=$E2E_TMP/config
mkdir -p "$XDG_CONFIG_HOME/lumiroute"
code=246810
printf 'web = 0.0.0.0:8080\nweb_code = %s\n' "$code" >"$XDG_CONFIG_HOME/lumiroute/lumiroute.conf"
start_program "$program"
wait_for_window
wait_for 50 bash -c "exec 3<>/dev/tcp/127.0.0.1/8080" || fail "the web remote does not listen: $(cat "$E2E_TMP/program.err")"
find_client_area
clicks=$E2E_TMP/desk_clicks
for name in VFarbe3 VFarbe5 VFarbe7 VFarbe8 BtnLaden; do echo "$name $(at_control "$name")"; done >"$clicks"

# The page of another site, which tries the desk's socket with the visitor's browser.
export WEB_FOREIGN_DIR=$E2E_TMP/foreign
mkdir -p "$WEB_FOREIGN_DIR"
cat >"$WEB_FOREIGN_DIR/foreign.html" <<'HTML'
<!DOCTYPE html><title>waiting</title><script>
const ws = new WebSocket("ws://" + location.hash.slice(1) + "/ws");
ws.onopen = () => { document.title = "open"; };
ws.onclose = () => { if (document.title !== "open") document.title = "refused"; };
</script>
HTML

shot=""
[ -n "${LUMIROUTE_SHOTS:-}" ] && mkdir -p "$LUMIROUTE_SHOTS" && shot=$LUMIROUTE_SHOTS/web_remote_360x640.png
"$py" "$here/web_remote_browser.py" loopback http://127.0.0.1:8080/ "$CAPTURE" "$clicks" "$shot" ||
    fail "in the browser on the desk's loopback"
ip netns exec "$WEB_REMOTE_PHONE" "$py" "$here/web_remote_browser.py" phone http://192.0.2.1:8080/ "$CAPTURE" \
    "$clicks" "$code" || fail "in the browser on the phone's address"
# WEB_REMOTE_FIGURES=1: the latency, CPU, message rate and memory figures as well.
if [ "${WEB_REMOTE_FIGURES:-}" = 1 ]; then
    "$py" "$here/web_remote_browser.py" figures http://127.0.0.1:8080/ "$CAPTURE" "$clicks" "$PROGRAM_PID" ||
        fail "measuring"
fi
stop_program
echo "web remote: all checks passed"
