# SPDX-License-Identifier: GPL-3.0-or-later
# olad as an Art-Net node for the peer tests: its Art-Net plugin alone (every other plugin
# switched off in a private config folder, no HTTP), as the olad user in a network
# namespace, and a client of its (ola_peer listen) that prints what reaches a universe.
# Needs the caller's skip() and fail(); the caller stops OLAD_PID and OLAD_LISTENER_PID.
#
#   olad_can_run PEER PACKAGES TOOL...     skips unless PEER (ola_peer) was built, this
#                                          runs as root, the olad user exists, and olad,
#                                          its tools and TOOL... (from PACKAGES) are here
#   start_olad_artnet NS IP DIR UNIVERSE   olad in NS bound to IP, its config and olad.log
#                                          in DIR, its Art-Net input port 0 patched to OLA
#                                          universe UNIVERSE; sets OLAD_PID, OLAD_DEVICE
#   olad_listen PEER UNIVERSE FILE [SEP]   what olad hands on for UNIVERSE, one update a
#                                          line of values joined by SEP (default ","),
#                                          into FILE, once registered; sets OLAD_LISTENER_PID
olad_can_run() {
    local peer=$1 packages=$2 tool
    shift 2
    [ -n "$peer" ] && [ -x "$peer" ] || skip "this build has no OLA client (libola-dev) to read olad's universe"
    [ "$(id -u)" -eq 0 ] || skip "needs root for network namespaces and the olad user"
    for tool in ip setpriv timeout olad ola_dev_info ola_patch "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages iproute2, util-linux, ola, $packages)"
    done
    id olad >/dev/null 2>&1 || skip "no olad user (Debian package ola)"
}

start_olad_artnet() {
    local ns=$1 ip=$2 dir=$3 universe=$4 conf=$3/olad plugin
    mkdir -p "$conf"
    for plugin in dmx4linux dummy e131 espnet ftdidmx gpio karate kinet milinst nanoleaf opendmx \
                  openpixelcontrol osc ovdmx pathport renard sandnet shownet spi stageprofi uartdmx uddc \
                  usbdmx usbpro usbserial; do
        echo "enabled = false" > "$conf/ola-$plugin.conf"
    done
    printf 'enabled = true\nip = %s\nshort_name = olad-peer\n' "$ip" > "$conf/ola-artnet.conf"
    chown -R olad "$conf"
    chmod 700 "$conf"
    chmod o+x "$dir"  # olad reaches its folder through DIR, and only that
    ip netns exec "$ns" setpriv --reuid=olad --regid="$(id -g olad)" --clear-groups \
        olad --no-http --no-register-with-dns-sd -c "$conf" -l 3 > "$dir/olad.log" 2>&1 &
    OLAD_PID=$!
    OLAD_DEVICE=""
    for _ in $(seq 100); do
        OLAD_DEVICE=$(ip netns exec "$ns" ola_dev_info 2>/dev/null | sed -n 's/^Device \([0-9]\+\): ArtNet.*/\1/p' | head -1)
        [ -n "$OLAD_DEVICE" ] && break
        kill -0 "$OLAD_PID" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$OLAD_DEVICE" ] || { cat "$dir/olad.log" >&2; fail "olad did not come up with its Art-Net device"; }
    ip netns exec "$ns" ola_patch -d "$OLAD_DEVICE" -p 0 -i -u "$universe" ||
        fail "cannot patch olad's Art-Net input port to universe $universe"
    OLAD_NS=$ns
}

olad_listen() {
    local peer=$1 universe=$2 file=$3 sep=${4:-,}
    if [ "$sep" = , ]; then
        ip netns exec "$OLAD_NS" "$peer" listen "$universe" 100000 > "$file" &
    else
        ip netns exec "$OLAD_NS" "$peer" listen "$universe" 100000 > >(exec stdbuf -oL tr , "$sep" > "$file") &
    fi
    OLAD_LISTENER_PID=$!
    for _ in $(seq 50); do grep -q registered "$file" 2>/dev/null && break; sleep 0.1; done
    grep -q registered "$file" || fail "the listening client did not register universe $universe"
}
