// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The OSC remote's UDP socket, served on the window's thread: each datagram goes to the
// remote's OSC server, and what it answers goes out from the same socket. Feedback
// leaves from a zero timer once the event that changed the window is over, and later
// from one precise timer aimed at the next update a client may have; with nothing
// pending no timer runs.

#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>
#include <string>
#include <vector>

#include "remote/osc_server.h"

namespace lumiroute::ui {

class OscSocket : public QObject {
public:
    OscSocket(remote::RemoteCore& core, const remote::OscSettings& settings, std::vector<remote::Cidr> allow);

    // Binds to the settings' address and port; false with the reason when it cannot.
    bool Listen(std::string& problem);
    remote::OscServer& Server() { return server_; }

private:
    // Datagrams read at one turn of the event loop: so many at most, and no more once
    // this long has passed (each datagram's own work is bounded by the server).
    static constexpr int kBatch = 64;
    static constexpr std::chrono::microseconds kBatchTime{4000};

    void Read();
    void Flush();
    void Send(const std::vector<remote::Datagram>& datagrams);
    void Aim();
    static remote::OscServer::Millis Now();

    remote::OscSettings settings_;
    QUdpSocket socket_;
    QTimer soon_;
    QTimer wake_;
    // The rest of a flood, at the next turn of the event loop.
    QTimer again_;
    remote::OscServer server_;
};

}  // namespace lumiroute::ui
