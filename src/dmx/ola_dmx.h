// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "dmx/dmx_interface.h"
#include "dmx/paced_output.h"

namespace lumiroute {

// olad's RPC port on loopback, where every OLA client finds the daemon.
inline constexpr std::uint16_t kOlaRpcPort = 9010;

struct OlaOptions : NetworkOutputOptions {
    std::uint16_t server_port = kOlaRpcPort;
    // How long an open waits for olad to accept the connection. A daemon that is not
    // running refuses at once; this bounds the rarer one that is stuck.
    std::chrono::milliseconds connect_timeout{1000};
};

// Sends the output to the OLA daemon (olad) through OLA's streaming client; port n
// drives OLA universe n. The daemon is never started from here: the client's own
// auto-start would bring olad up with every plugin enabled on the network card.
//
// The client's connect blocks, and every send does socket I/O (a daemon that stops
// reading makes the client drop the connection once its socket is full), so none of
// its calls runs on the caller's thread or under the pacer's lock: the pacer's sink only leaves
// the frame in a one-slot mailbox, and a link thread of our own connects and sends.
// An open waits for that thread's connect at most connect_timeout.
//
// A daemon that goes away makes the sends fail quietly (one line on err) and frames
// are dropped until the next open connects again; one more line says when frames
// reach olad again. All DmxInterface calls are expected from one thread.
class OlaDmx : public DmxInterface {
public:
    explicit OlaDmx(OlaOptions options = {});
    // Joins the link thread; one stuck in a connect to a daemon that accepts nothing is
    // let go after two seconds rather than hold the program's exit.
    ~OlaDmx() override;

    OlaDmx(const OlaDmx&) = delete;
    OlaDmx& operator=(const OlaDmx&) = delete;

    // Port 1..3 selects OLA universe 1..3. Connects to olad unless already open on a
    // live connection; returns 1 once olad has accepted.
    int DmxOpen(int port) override;
    // Stops the output and lets go of the connection.
    void DmxClose() override;
    void DmxSetChannel(int channel, int value) override;
    void EndOfEvent() override;
    void HoldNextFrame(DmxTime due, std::span<const std::uint8_t> levels) override {
        paced_.HoldNextFrame(due, levels);
    }

    // Sends what the pacer has due; only needed with OlaOptions::clock.
    void Poll() { paced_.Poll(); }
    // Waits (at most `limit`) until the link thread has handed on every frame given to
    // it so far; for tests, which cannot otherwise know when a send has happened.
    bool Flush(std::chrono::milliseconds limit);

    struct Link;

private:
    Handoff SendFrame(const Universe& frame);

    const std::chrono::milliseconds connect_timeout_;
    // Shared with the link thread, so that one stuck in a connect can be let go.
    std::shared_ptr<Link> link_;
    std::thread link_thread_;
    bool open_ = false;
    PacedOutput paced_;  // last member: its thread stops before the rest goes
};

}  // namespace lumiroute
