# SPDX-License-Identifier: GPL-3.0-or-later
# The program's OSC remote driven by liblo's oscsend, its feedback caught by oscdump, for
# the peer tests that run the program in a network namespace of their own, where these
# fixed ports are theirs. Sourced first: enter_own_netns runs before ../e2e/lib.bash.

OSC_PORT=9000
REPLY_PORT=9001

skip() { echo "SKIP: $*"; exit 77; }

# The calling script again ("$0" "$@" as arguments), inside a network namespace of its
# own with only lo up and a bound of $OWN_NETNS_SECONDS (default 110); skipped without
# root, a namespace, or oscsend, oscdump, Xvfb, xdotool and the further tools named in
# OWN_NETNS_TOOLS. Inside, it brings lo up and returns.
enter_own_netns() {
    if [ -z "${LUMIROUTE_OSC_NETNS:-}" ]; then
        [ "$(id -u)" -eq 0 ] || skip "needs root for a network namespace"
        for tool in ip unshare timeout oscsend oscdump Xvfb xdotool ${OWN_NETNS_TOOLS:-}; do
            command -v "$tool" >/dev/null ||
                skip "$tool is missing (Debian packages iproute2, util-linux, liblo-tools, xvfb, xdotool)"
        done
        unshare -n true 2>/dev/null || skip "cannot make a network namespace here"
        exec timeout -k 5 "${OWN_NETNS_SECONDS:-110}" unshare -n -- env LUMIROUTE_OSC_NETNS=1 bash "$@"
    fi
    ip link set lo up || { echo "FAIL: lo does not come up" >&2; exit 1; }
}

# A settings folder of the test's own whose lumiroute.conf turns the OSC remote on, with
# its feedback to REPLY_PORT; exports XDG_CONFIG_HOME.
osc_settings() {
    export XDG_CONFIG_HOME="$E2E_TMP/config"
    mkdir -p "$XDG_CONFIG_HOME/lumiroute"
    printf 'osc = 127.0.0.1:%s\nosc_reply_port = %s\n' "$OSC_PORT" "$REPLY_PORT" \
        >"$XDG_CONFIG_HOME/lumiroute/lumiroute.conf"
}

# oscdump listening on REPLY_PORT into DUMP. Appending, so that the marks written between
# its lines stay where they were written.
start_oscdump() {
    DUMP="$E2E_TMP/dump.txt"
    : >"$DUMP"
    oscdump -L "$REPLY_PORT" >>"$DUMP" 2>"$E2E_TMP/oscdump.err" &
    E2E_PIDS+=($!)
}

send() { oscsend 127.0.0.1 "$OSC_PORT" "$@" || fail "oscsend $*"; }
dumped() { grep -qF -- "$1" "$DUMP"; }
expect_dump() { wait_for 50 dumped "$1" || fail "oscdump never showed '$1': $(tail -n 5 "$DUMP")"; }
mark() { echo "---- $1" >>"$DUMP"; }

# oscdump, then the program ($2) under its own Xvfb with its Art-Net output caught by
# the catcher $1 for 100 s, until its start-up frame is on the wire.
start_with_osc() {
    start_oscdump
    start_xvfb
    start_capture "$1" 100
    start_program "$2"
    wait_for_window
    wait_for 50 test -s "$CAPTURE" || fail "no Art-Net packet after start-up"
}
