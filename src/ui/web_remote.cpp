#include "ui/web_remote.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "remote/coalescer.h"
#include "remote/web_json.h"

namespace lumiroute::ui {

namespace {

remote::Coalescer::Millis NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

remote::Coalescer& FeedOf(WebServer::Client& client) { return *static_cast<remote::Coalescer*>(client.link.get()); }

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

WebRemote::WebRemote(WebServer& server, remote::RemoteCore& core) : server_(server), core_(core) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { Flush(); });

    server_.on_open = [this](WebServer::Client& client) {
        client.link = std::make_shared<remote::Coalescer>();
        server_.Send(client, ToQString(web::StateJson(core_.Feed().Snapshot(), true)));
    };
    server_.on_message = [this](WebServer::Client& client, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        const web::PageMessage message = web::ParsePageMessage(std::string_view(utf8.constData(), utf8.size()));
        if (!message.error.empty()) {
            server_.Send(client, ToQString(web::ErrorJson(message.id, message.error)));
            return;
        }
        const remote::Reply reply = core_.Run(message.command);
        server_.Send(client, ToQString(web::ReplyJson(message.id, reply)));
    };
    server_.on_over_budget = [this](WebServer::Client& client, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        const web::PageMessage message = web::ParsePageMessage(std::string_view(utf8.constData(), utf8.size()));
        server_.Send(client, ToQString(web::ErrorJson(message.id, "Zu viele Befehle: bitte langsamer.")));
    };
    server_.on_close = [](WebServer::Client&) {};
    // Only noted here, inside whatever handler made the change; sent by the timer.
    listen_key_ = core_.Feed().Listen([this](const remote::Change& change) {
        server_.ForEachClient([&](WebServer::Client& client) {
            if (client.link) FeedOf(client).Add(change);
        });
        if (!timer_.isActive()) timer_.start(0);
    });
}

WebRemote::~WebRemote() {
    core_.Feed().Unlisten(listen_key_);
    server_.on_open = nullptr;
    server_.on_message = nullptr;
    server_.on_over_budget = nullptr;
    server_.on_close = nullptr;
}

void WebRemote::Schedule() {
    const auto now = NowMillis();
    std::optional<remote::Coalescer::Millis> next;
    server_.ForEachClient([&](WebServer::Client& client) {
        if (!client.link) return;
        if (const auto due = FeedOf(client).NextDue(now)) next = next ? std::min(*next, *due) : *due;
    });
    if (next) timer_.start(static_cast<int>(std::max<remote::Coalescer::Millis>(0, *next - now)));
}

void WebRemote::Flush() {
    const auto now = NowMillis();
    server_.ForEachClient([&](WebServer::Client& client) {
        if (!client.link) return;
        const std::vector<remote::Change> changes = FeedOf(client).Take(now);
        if (!changes.empty()) server_.Send(client, ToQString(web::StateJson(changes, false)));
    });
    Schedule();
}

}  // namespace lumiroute::ui
