#pragma once

// The web remote's sockets, on the window's thread: one TCP port that serves the page,
// its pictures and the pairing by plain HTTP, and hands a WebSocket request that the
// gate lets through to Qt WebSockets. What is allowed is the gate's (src/remote); this
// only moves bytes, bounds the connections and answers.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QWebSocketServer>
#include <functional>
#include <memory>
#include <string>

#include "remote/web_gate.h"
#include "remote/web_setting.h"

class QTcpSocket;
class QWebSocket;

namespace lumiroute::ui {

class WebServer : public QObject {
public:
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

    // One live client. The bridge to the remote core hangs its own state on `link`.
    struct Client {
        QWebSocket* socket = nullptr;
        std::unique_ptr<web::CommandBudget> budget;
        std::shared_ptr<void> link;
    };
    // A client has connected: send it the whole state.
    std::function<void(Client&)> on_open;
    // A text message within the bounds and the client's command budget.
    std::function<void(Client&, const QString&)> on_message;
    // A command refused for going over the budget, for the bridge to answer.
    std::function<void(Client&, const QString&)> on_over_budget;
    std::function<void(Client&)> on_close;

    template <class F>
    void ForEachClient(F&& f) {
        for (auto& [socket, client] : clients_) f(*client);
    }
    void Send(Client& client, const QString& text);
    // Drops every client's connection (they reconnect by themselves), as a server
    // restart would; for tests of the page's reconnecting.
    void DropClients();

private:
    void Accept();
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
    int pending_ = 0;
    QHash<QString, QByteArray> glyph_cache_;
    std::map<QWebSocket*, std::unique_ptr<Client>> clients_;
};

}  // namespace lumiroute::ui
