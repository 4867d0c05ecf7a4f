#include "ui/web_server.h"

#include <QBuffer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include "remote/web_http.h"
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

// The names a client may use for this machine, and the page's addresses to show.
void OwnNames(const web::ListenAddress& listen, std::vector<std::string>& names, QStringList& urls) {
    const QString port = QString::number(listen.port);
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
    const QString host = QHostInfo::localHostName();
    if (!host.isEmpty()) {
        names.push_back(host.toStdString());
        names.push_back(host.toStdString() + ".local");
    }
}

}  // namespace

WebServer::WebServer(web::ListenAddress listen, std::string code, QObject* parent)
    : QObject(parent), listen_(std::move(listen)), ws_("Lumiroute", QWebSocketServer::NonSecureMode) {
    std::vector<std::string> names;
    OwnNames(listen_, names, urls_);
    gate_ = std::make_unique<web::Gate>(std::move(code), web::OwnHosts(names, listen_.port), SessionToken);
    tcp_.setMaxPendingConnections(web::kMaxPendingRequests);
    ws_.setHandshakeTimeout(std::chrono::milliseconds(web::kRequestTimeout));
    connect(&tcp_, &QTcpServer::newConnection, this, &WebServer::Accept);
    connect(&ws_, &QWebSocketServer::newConnection, this, &WebServer::AcceptWebSocket);
}

WebServer::~WebServer() {
    for (auto& [socket, client] : clients_) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool WebServer::Listen(QString& error) {
    if (tcp_.listen(QHostAddress(QString::fromStdString(listen_.address)), listen_.port)) return true;
    error = tcp_.errorString();
    return false;
}

void WebServer::Accept() {
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        socket->setParent(this);
        if (pending_ >= web::kMaxPendingRequests) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++pending_;
        socket->setReadBufferSize(web::kMaxHeaderBytes + web::kMaxBodyBytes);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this] { --pending_; });
        // A request that does not arrive in time is dropped.
        After(socket, std::chrono::milliseconds(web::kRequestTimeout), [socket] {
            if (!socket->property(kDone).toBool()) socket->abort();
        });
        if (socket->bytesAvailable() > 0) ReadRequest(socket);
    }
}

void WebServer::Answer(QTcpSocket* socket, const std::string& response) {
    socket->setProperty(kDone, true);
    socket->disconnect(this);
    connect(socket, &QObject::destroyed, this, [this] { --pending_; });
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
            Answer(socket, web::HttpResponse(200, "application/json",
                                             d.paired ? "{\"paired\":true}" : "{\"paired\":false}", {}, d.head_only));
            return;
        case Kind::Pair: {
            const auto attempt = gate_->Pair(peer, web::FormValue(parsed.request.body, "code"), web::Clock::now());
            if (attempt.outcome == web::Gate::Outcome::Paired) {
                Answer(socket,
                       web::HttpResponse(200, "application/json", "{\"paired\":true}",
                                         {{"Set-Cookie", std::string(web::kSessionCookie) + "=" + attempt.token +
                                                             "; Path=/; HttpOnly; SameSite=Strict"}}));
                return;
            }
            std::string response;
            if (attempt.outcome == web::Gate::Outcome::Wrong) {
                response =
                    web::HttpResponse(403, "application/json", "{\"paired\":false,\"error\":\"Falscher Code.\"}");
            } else {
                const std::string seconds = std::to_string(attempt.retry_after.count());
                response = web::HttpResponse(
                    429, "application/json",
                    "{\"paired\":false,\"error\":\"Zu viele falsche Codes: gesperrt für " + seconds + " s.\"}",
                    {{"Retry-After", seconds}});
            }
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
            socket->disconnect();
            --pending_;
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
        auto client = std::make_unique<Client>();
        client->socket = socket;
        client->budget = std::make_unique<web::CommandBudget>(web::Clock::now());
        Client& c = *client;
        clients_[socket] = std::move(client);
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
            auto it = clients_.find(socket);
            if (it == clients_.end()) return;
            Client& c = *it->second;
            if (static_cast<std::size_t>(text.size()) > web::kMaxMessageBytes) {
                socket->close(QWebSocketProtocol::CloseCodeTooMuchData, "Nachricht zu groß.");
                return;
            }
            if (!c.budget->Take(web::Clock::now())) {
                if (on_over_budget) on_over_budget(c, text);
                return;
            }
            if (on_message) on_message(c, text);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [socket] { socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, "Nur Text."); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            auto it = clients_.find(socket);
            if (it == clients_.end()) return;
            if (on_close) on_close(*it->second);
            clients_.erase(it);
            socket->deleteLater();
        });
        if (on_open) on_open(c);
    }
}

void WebServer::Send(Client& client, const QString& text) { client.socket->sendTextMessage(text); }

void WebServer::DropClients() {
    for (auto& [socket, client] : clients_) socket->abort();
}

}  // namespace lumiroute::ui
