#pragma once

// The web remote's pages wired to the remote core: each client's messages run as
// commands and are answered, and the state feed reaches every client coalesced to at
// most 44 updates a second, the whole state at connect.

#include <QObject>
#include <QTimer>

#include "remote/remote_core.h"
#include "ui/web_server.h"

namespace lumiroute::ui {

class WebRemote : public QObject {
public:
    WebRemote(WebServer& server, remote::RemoteCore& core);
    ~WebRemote() override;
    WebRemote(const WebRemote&) = delete;
    WebRemote& operator=(const WebRemote&) = delete;

private:
    void Schedule();
    void Flush();

    WebServer& server_;
    remote::RemoteCore& core_;
    int listen_key_ = -1;
    QTimer timer_;
};

}  // namespace lumiroute::ui
