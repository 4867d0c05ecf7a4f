// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The web server's pages wired to the web sessions (src/remote): socket events go in,
// what comes out is sent, and one timer wakes the sessions when they have work.

#include <QObject>
#include <QTimer>

#include "remote/remote_core.h"
#include "remote/web_sessions.h"
#include "ui/web_server.h"

namespace lumiroute::ui {

class WebRemote : public QObject {
public:
    WebRemote(WebServer& server, remote::RemoteCore& core);
    ~WebRemote() override;
    WebRemote(const WebRemote&) = delete;
    WebRemote& operator=(const WebRemote&) = delete;

    std::size_t Clients() const { return sessions_.Clients(); }
    // A client came or went.
    std::function<void()> on_clients_changed;

private:
    void Send(WebServer::ClientId client, const std::vector<std::string>& texts);
    void Schedule();
    void Flush();

    WebServer& server_;
    web::WebSessions sessions_;
    QTimer timer_;
};

}  // namespace lumiroute::ui
