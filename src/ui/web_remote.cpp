// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/web_remote.h"

#include <algorithm>
#include <chrono>

namespace lumiroute::ui {

namespace {

web::WebSessions::Millis NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

WebRemote::WebRemote(WebServer& server, remote::RemoteCore& core) : server_(server), sessions_(core) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { Flush(); });

    server_.on_open = [this](WebServer::ClientId id) {
        Send(id, sessions_.Open(id, NowMillis()));
        Schedule();
        if (on_clients_changed) on_clients_changed();
    };
    server_.on_message = [this](WebServer::ClientId id, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        Send(id, sessions_.Message(id, std::string_view(utf8.constData(), utf8.size()), NowMillis()));
    };
    server_.on_pong = [this](WebServer::ClientId id) { sessions_.Pong(id, NowMillis()); };
    server_.on_close = [this](WebServer::ClientId id) {
        sessions_.Close(id);
        if (on_clients_changed) on_clients_changed();
    };
    // Fired inside whatever handler made the change; the update leaves once it is over.
    sessions_.on_pending = [this] {
        if (!timer_.isActive() || timer_.remainingTime() > 0) timer_.start(0);
    };
}

WebRemote::~WebRemote() {
    server_.on_open = nullptr;
    server_.on_message = nullptr;
    server_.on_pong = nullptr;
    server_.on_close = nullptr;
}

void WebRemote::Send(WebServer::ClientId client, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) server_.Send(client, ToQString(text));
}

void WebRemote::Schedule() {
    const auto now = NowMillis();
    if (const auto next = sessions_.NextWake(now))
        timer_.start(static_cast<int>(std::clamp<web::WebSessions::Millis>(*next - now, 0, 60'000)));
}

void WebRemote::Flush() {
    using Kind = web::WebSessions::Outgoing::Kind;
    for (const auto& out : sessions_.Poll(NowMillis())) {
        switch (out.kind) {
            case Kind::Text: server_.Send(out.client, ToQString(out.text)); break;
            case Kind::Ping: server_.Ping(out.client); break;
            case Kind::Close: server_.CloseClient(out.client, ToQString(out.text)); break;
        }
    }
    Schedule();
}

}  // namespace lumiroute::ui
