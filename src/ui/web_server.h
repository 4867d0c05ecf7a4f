// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The web remote's sockets, on the window's thread: one TCP port that serves the page,
// its pictures and the pairing by plain HTTP, and hands a WebSocket request that the
// gate lets through to Qt WebSockets. What is allowed is the gate's (src/remote); this
// only moves bytes, bounds the connections and answers.

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QWebSocketServer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "remote/web_gate.h"
#include "remote/web_sessions.h"
#include "remote/web_setting.h"

class QTcpSocket;
class QWebSocket;

namespace lumiroute::ui {

class WebServer : public QObject {
public:
    using ClientId = web::WebSessions::ClientId;

    // `code`: the pairing code (random at start-up unless the settings fix one).
    WebServer(web::ListenAddress listen, std::string code, QObject* parent = nullptr);
    ~WebServer() override;

    // Starts listening; false with `error` set when the port cannot be had.
    bool Listen(QString& error);
    bool Listening() const { return tcp_.isListening(); }

    const std::string& Code() const { return gate_->Code(); }
    // The page's addresses for other machines (for loopback only: the loopback one).
    QStringList Urls() const { return urls_; }
    quint16 Port() const { return tcp_.serverPort(); }
    int Clients() const { return static_cast<int>(clients_.size()); }
    // Whether a request naming `host` in its Host header is taken.
    bool AcceptsHost(std::string_view host) const { return gate_->HostAllowed(host); }
    // How long pairing stays paused for everyone after too many wrong codes.
    std::optional<std::chrono::seconds> PairingPausedFor() const { return gate_->PausedFor(web::Clock::now()); }
    // For tests that drive the pairing rules of a running server.
    web::Gate& PairingGate() { return *gate_; }

    // Forgets every paired phone: their sessions go, their WebSockets close, and a new
    // random code is asked from now on. This machine's own pages stay.
    void SignOutPhones();

    // A WebSocket has opened, a text message within the size bound or a pong has come,
    // a socket has closed.
    std::function<void(ClientId)> on_open;
    std::function<void(ClientId, const QString&)> on_message;
    std::function<void(ClientId)> on_pong;
    std::function<void(ClientId)> on_close;

    // Sends `text`; a client that no longer keeps up with what it is sent is closed.
    void Send(ClientId client, const QString& text);
    void Ping(ClientId client);
    void CloseClient(ClientId client, const QString& reason);
    // Drops every client's connection (they reconnect by themselves), as a server
    // restart would; for tests of the page's reconnecting.
    void DropClients();

private:
    struct Client {
        QWebSocket* socket = nullptr;
        bool loopback = false;
    };
    void Accept();
    void Release(QTcpSocket* socket);
    void ReadRequest(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const std::string& response);
    void ServeAsset(QTcpSocket* socket, const std::string& name, bool head_only);
    void ServeGlyph(QTcpSocket* socket, const std::string& name, bool head_only);
    void AcceptWebSocket();

    web::ListenAddress listen_;
    QTcpServer tcp_;
    QWebSocketServer ws_;
    std::unique_ptr<web::Gate> gate_;
    QStringList urls_;
    // Requests on their way, with the address each came from.
    std::map<QTcpSocket*, std::string> pending_;
    web::PendingByAddress pending_by_address_;
    QHash<QString, QByteArray> glyph_cache_;
    ClientId next_id_ = 1;
    std::map<ClientId, Client> clients_;
};

}  // namespace lumiroute::ui
