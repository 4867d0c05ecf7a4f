// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/web_server.h"

#include <QBuffer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include "remote/web_http.h"
#include "remote/web_json.h"
#include "ui/glyphs.h"

namespace lumiroute::ui {

namespace {

// Runs `action` once after `delay`, unless `owner` goes first: a timer that is the
// owner's child goes with it.
void After(QObject* owner, std::chrono::milliseconds delay, const std::function<void()>& action) {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, action] {
        timer->deleteLater();
        action();
    });
    timer->start(delay);
}

// Set on a socket once its request is answered or handed on.
constexpr const char* kDone = "lumiroute_done";

std::string SessionToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
}

std::string PeerAddress(const QTcpSocket* socket) {
    QHostAddress peer = socket->peerAddress();
    bool ok = false;
    const quint32 v4 = peer.toIPv4Address(&ok);
    if (ok) peer = QHostAddress(v4);
    return peer.toString().toStdString();
}

// The names a client may use for this machine, and the page's addresses to show: only
// what the dialog shows and the loopback names, never a host name that anyone on the
// network can answer for (over mDNS, say).
void OwnNames(const web::ListenAddress& listen, quint16 listening_port, std::vector<std::string>& names,
              QStringList& urls) {
    const QString port = QString::number(listening_port);
    const QHostAddress address(QString::fromStdString(listen.address));
    names = {"127.0.0.1", "localhost"};
    if (address.isLoopback()) {
        names.push_back(listen.address);
        urls << "http://" + QString::fromStdString(listen.address) + ":" + port + "/";
        return;
    }
    QList<QHostAddress> addresses;
    if (address == QHostAddress::AnyIPv4)
        addresses = QNetworkInterface::allAddresses();
    else
        addresses = {address};
    for (const QHostAddress& a : addresses) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol) continue;
        names.push_back(a.toString().toStdString());
        if (!a.isLoopback()) urls << "http://" + a.toString() + ":" + port + "/";
    }
}

std::string NewCode() {
    auto random = [] { return QRandomGenerator::system()->generate(); };
    return web::MakePairingCode(random);
}

}  // namespace

WebServer::WebServer(web::ListenAddress listen, std::string code, QObject* parent)
    : QObject(parent), listen_(std::move(listen)), ws_("Lumiroute", QWebSocketServer::NonSecureMode) {
    // Its names are known once the port is (a port 0 is chosen when listening).
    gate_ = std::make_unique<web::Gate>(std::move(code), std::vector<std::string>{}, SessionToken);
    tcp_.setMaxPendingConnections(web::kMaxPendingRequests);
    ws_.setHandshakeTimeout(std::chrono::milliseconds(web::kRequestTimeout));
    connect(&tcp_, &QTcpServer::newConnection, this, &WebServer::Accept);
    connect(&ws_, &QWebSocketServer::newConnection, this, &WebServer::AcceptWebSocket);
}

WebServer::~WebServer() {
    for (auto& [id, client] : clients_) {
        client.socket->disconnect(this);
        client.socket->abort();
        client.socket->deleteLater();
    }
    for (auto& [socket, peer] : pending_) socket->disconnect(this);
}

bool WebServer::Listen(QString& error) {
    if (!tcp_.listen(QHostAddress(QString::fromStdString(listen_.address)), listen_.port)) {
        error = tcp_.errorString();
        return false;
    }
    std::vector<std::string> names;
    urls_.clear();
    OwnNames(listen_, tcp_.serverPort(), names, urls_);
    gate_->SetOwnHosts(web::OwnHosts(names, tcp_.serverPort()));
    return true;
}

void WebServer::SignOutPhones() {
    gate_->Renew(NewCode());
    std::vector<QWebSocket*> phones;
    for (auto& [id, client] : clients_)
        if (!client.loopback) phones.push_back(client.socket);
    for (QWebSocket* socket : phones) socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "Abgemeldet.");
}

void WebServer::Accept() {
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        socket->setParent(this);
        const std::string peer = PeerAddress(socket);
        // Over a bound, closed at once: waiting would hold a place for nobody.
        if (static_cast<int>(pending_.size()) >= web::kMaxPendingRequests || !pending_by_address_.Take(peer)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        pending_[socket] = peer;
        socket->setReadBufferSize(web::kMaxHeaderBytes + web::kMaxBodyBytes);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { Release(socket); });
        // A request that does not arrive in time is dropped.
        After(socket, std::chrono::milliseconds(web::kRequestTimeout), [socket] {
            if (!socket->property(kDone).toBool()) socket->abort();
        });
        if (socket->bytesAvailable() > 0) ReadRequest(socket);
    }
}

// The socket is only a key here: it may be half destroyed already.
void WebServer::Release(QTcpSocket* socket) {
    const auto it = pending_.find(socket);
    if (it == pending_.end()) return;
    pending_by_address_.Give(it->second);
    pending_.erase(it);
}

void WebServer::Answer(QTcpSocket* socket, const std::string& response) {
    socket->setProperty(kDone, true);
    socket->write(response.data(), static_cast<qint64>(response.size()));
    socket->disconnectFromHost();
}

void WebServer::ReadRequest(QTcpSocket* socket) {
    if (socket->property(kDone).toBool()) return;
    // Looked at without taking it, so that a WebSocket request is still there for the
    // WebSocket server to read.
    const QByteArray received = socket->peek(web::kMaxHeaderBytes + web::kMaxBodyBytes);
    const web::ParseResult parsed = web::ParseHttpRequest(std::string_view(received.constData(), received.size()));
    if (parsed.status == web::ParseStatus::Incomplete) return;
    if (parsed.status == web::ParseStatus::Refused) {
        Answer(socket, web::HttpRefusal(parsed.http_status, "Anfrage abgelehnt: " + parsed.reason));
        return;
    }
    const std::string peer = PeerAddress(socket);
    const web::Decision d = gate_->Decide(parsed.request, peer, web::Clock::now());
    using Kind = web::Decision::Kind;
    switch (d.kind) {
        case Kind::Refuse: Answer(socket, web::HttpRefusal(d.status, d.text)); return;
        case Kind::Asset: ServeAsset(socket, d.name, d.head_only); return;
        case Kind::Glyph: ServeGlyph(socket, d.name, d.head_only); return;
        case Kind::Session:
            Answer(socket, web::HttpResponse(200, "application/json", web::PairedJson(d.paired), {}, d.head_only));
            return;
        case Kind::Pair: {
            const auto attempt = gate_->Pair(peer, web::FormValue(parsed.request.body, "code"), web::Clock::now());
            if (attempt.outcome == web::Gate::Outcome::Paired) {
                Answer(socket,
                       web::HttpResponse(200, "application/json", web::PairedJson(true),
                                         {{"Set-Cookie", std::string(web::kSessionCookie) + "=" + attempt.token +
                                                             "; Path=/; HttpOnly; SameSite=Strict"}}));
                return;
            }
            const std::string body = web::PairRefusalJson(attempt);
            const std::string response =
                attempt.outcome == web::Gate::Outcome::Wrong
                    ? web::HttpResponse(403, "application/json", body)
                    : web::HttpResponse(429, "application/json", body,
                                        {{"Retry-After", std::to_string(attempt.retry_after.count())}});
            // Answered slowly, so guessing takes time even before the lock-out.
            socket->setProperty(kDone, true);
            After(socket, web::kWrongCodeDelay, [this, socket, response] { Answer(socket, response); });
            return;
        }
        case Kind::WebSocket:
            if (static_cast<int>(clients_.size()) >= web::kMaxClients) {
                Answer(socket, web::HttpRefusal(503, "Zu viele Verbindungen."));
                return;
            }
            socket->setProperty(kDone, true);
            // The WebSocket takes the socket over: nothing of ours may act on it any more.
            Release(socket);
            socket->disconnect();
            socket->setReadBufferSize(0);
            socket->setParent(nullptr);
            ws_.handleConnection(socket);
            return;
    }
}

void WebServer::ServeAsset(QTcpSocket* socket, const std::string& name, bool head_only) {
    QFile file(":/web/" + QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly)) {
        Answer(socket, web::HttpRefusal(404, "Nicht gefunden."));
        return;
    }
    const QByteArray body = file.readAll();
    std::string type = "text/html; charset=utf-8";
    if (name.ends_with(".js")) type = "text/javascript; charset=utf-8";
    if (name.ends_with(".css")) type = "text/css; charset=utf-8";
    Answer(socket, web::HttpResponse(200, type, std::string_view(body.constData(), body.size()), {}, head_only));
}

void WebServer::ServeGlyph(QTcpSocket* socket, const std::string& name, bool head_only) {
    const QString key = QString::fromStdString(name);
    auto it = glyph_cache_.find(key);
    if (it == glyph_cache_.end()) {
        // Drawn by the window's own code, at twice the size a phone shows it.
        const QSize size = name == "pad" ? QSize(552, 552) : QSize(112, 112);
        const QPixmap pixmap = Glyph(name, size);
        QByteArray png;
        if (!pixmap.isNull()) {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            pixmap.toImage().save(&buffer, "PNG");
        }
        it = glyph_cache_.insert(key, png);
    }
    if (it->isEmpty()) {
        Answer(socket, web::HttpRefusal(404, "Nicht gefunden."));
        return;
    }
    Answer(socket, web::HttpResponse(200, "image/png", std::string_view(it->constData(), it->size()), {}, head_only));
}

void WebServer::AcceptWebSocket() {
    while (QWebSocket* socket = ws_.nextPendingConnection()) {
        if (static_cast<int>(clients_.size()) >= web::kMaxClients) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "Zu viele Verbindungen.");
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        socket->setMaxAllowedIncomingFrameSize(web::kMaxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(web::kMaxMessageBytes);
        const ClientId id = next_id_++;
        clients_[id] = Client{socket, socket->peerAddress().isLoopback() ||
                                          web::IsLoopback(socket->peerAddress().toString().toStdString())};
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket, id](const QString& text) {
            if (static_cast<std::size_t>(text.size()) > web::kMaxMessageBytes) {
                socket->close(QWebSocketProtocol::CloseCodeTooMuchData, "Nachricht zu groß.");
                return;
            }
            if (on_message && clients_.count(id)) on_message(id, text);
        });
        connect(socket, &QWebSocket::pong, this, [this, id] {
            if (on_pong && clients_.count(id)) on_pong(id);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [socket] { socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, "Nur Text."); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket, id] {
            if (clients_.erase(id) == 0) return;
            if (on_close) on_close(id);
            socket->deleteLater();
        });
        if (on_open) on_open(id);
    }
}

void WebServer::Send(ClientId client, const QString& text) {
    const auto it = clients_.find(client);
    if (it == clients_.end()) return;
    QWebSocket* socket = it->second.socket;
    socket->sendTextMessage(text);
    if (web::FallenBehind(static_cast<std::size_t>(socket->bytesToWrite())))
        socket->abort();  // a close frame would only wait behind the rest
}

void WebServer::Ping(ClientId client) {
    if (const auto it = clients_.find(client); it != clients_.end()) it->second.socket->ping();
}

void WebServer::CloseClient(ClientId client, const QString& reason) {
    if (const auto it = clients_.find(client); it != clients_.end())
        it->second.socket->close(QWebSocketProtocol::CloseCodeGoingAway, reason);
}

void WebServer::DropClients() {
    std::vector<QWebSocket*> sockets;
    for (auto& [id, client] : clients_) sockets.push_back(client.socket);
    for (QWebSocket* socket : sockets) socket->abort();
}

}  // namespace lumiroute::ui
