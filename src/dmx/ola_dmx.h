#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>

#include "dmx/dmx_interface.h"
#include "dmx/frame_pacer.h"

namespace lumiroute {

// olad's RPC port on loopback, where every OLA client finds the daemon.
inline constexpr std::uint16_t kOlaRpcPort = 9010;

struct OlaOptions {
    std::uint16_t server_port = kOlaRpcPort;
    // How long an open waits for olad to accept the connection. A daemon that is not
    // running refuses at once; this bounds the rarer one that is stuck.
    std::chrono::milliseconds connect_timeout{1000};
    // Where the backend explains itself; nullptr means std::cerr. Must outlive the OlaDmx.
    std::ostream* err = nullptr;
    // Time comes from here instead of the steady clock, and no pacing thread runs:
    // whoever passes a clock drives the output through Poll(). Must outlive the OlaDmx.
    const PacerClock* clock = nullptr;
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

    // Sends what the pacer has due; only needed with OlaOptions::clock.
    void Poll() { pacer_.Poll(); }
    // Waits (at most `limit`) until the link thread has handed on every frame given to
    // it so far; for tests, which cannot otherwise know when a send has happened.
    bool Flush(std::chrono::milliseconds limit);

    struct Link;

private:
    Handoff SendFrame(const Universe& frame);

    const std::chrono::milliseconds connect_timeout_;
    std::shared_ptr<Link> link_;  // shared with the link thread, which may outlive us
    SteadyPacerClock steady_clock_;
    const PacerClock& clock_;
    bool open_ = false;
    FramePacer pacer_;
    std::optional<PacerThread> thread_;  // last member: stops before the rest goes
};

}  // namespace lumiroute
