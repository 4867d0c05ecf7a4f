#include "remote/web_sessions.h"

#include <algorithm>
#include <chrono>

#include "remote/web_json.h"

namespace lumiroute::web {

namespace {

Clock::time_point TimeOf(WebSessions::Millis now) { return Clock::time_point(std::chrono::milliseconds(now)); }

}  // namespace

WebSessions::Client::Client(Millis now) : budget(TimeOf(now)), last_heard(now), next_ping(now + kPingIntervalMs) {}

WebSessions::WebSessions(remote::RemoteCore& core) : core_(core) {
    // Only noted here, inside whatever handler made the change; sent by Poll.
    listen_key_ = core_.Feed().Listen([this](const remote::Change& change) {
        if (clients_.empty()) return;
        for (auto& [id, client] : clients_) client.feed.Add(change);
        if (on_pending) on_pending();
    });
}

WebSessions::~WebSessions() { core_.Feed().Unlisten(listen_key_); }

std::vector<std::string> WebSessions::Open(ClientId id, Millis now) {
    clients_.insert_or_assign(id, Client(now));
    return {StateJson(core_.Feed().Snapshot(), true)};
}

std::vector<std::string> WebSessions::Message(ClientId id, std::string_view text, Millis now) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) return {};
    Client& client = it->second;
    client.last_heard = now;
    const PageMessage message = ParsePageMessage(text);
    if (!client.budget.Take(TimeOf(now))) return {ErrorJson(message.id, "Zu viele Befehle: bitte langsamer.")};
    if (!message.error.empty()) return {ErrorJson(message.id, message.error)};
    return {ReplyJson(message.id, core_.Run(message.command))};
}

void WebSessions::Pong(ClientId id, Millis now) {
    if (const auto it = clients_.find(id); it != clients_.end()) it->second.last_heard = now;
}

void WebSessions::Close(ClientId id) { clients_.erase(id); }

std::vector<WebSessions::Outgoing> WebSessions::Poll(Millis now) {
    using Kind = Outgoing::Kind;
    std::vector<Outgoing> out;
    for (auto it = clients_.begin(); it != clients_.end();) {
        Client& client = it->second;
        if (now - client.last_heard >= kSilenceLimitMs) {
            out.push_back({it->first, Kind::Close, "Keine Antwort."});
            it = clients_.erase(it);
            continue;
        }
        if (const std::vector<remote::Change> changes = client.feed.Take(now); !changes.empty())
            out.push_back({it->first, Kind::Text, StateJson(changes, false)});
        if (now >= client.next_ping) {
            out.push_back({it->first, Kind::Ping, {}});
            client.next_ping = now + kPingIntervalMs;
        }
        ++it;
    }
    return out;
}

std::optional<WebSessions::Millis> WebSessions::NextWake(Millis now) const {
    std::optional<Millis> next;
    auto earliest = [&](Millis t) { next = next ? std::min(*next, t) : t; };
    for (const auto& [id, client] : clients_) {
        if (const auto due = client.feed.NextDue(now)) earliest(*due);
        earliest(client.next_ping);
        earliest(client.last_heard + kSilenceLimitMs);
    }
    if (next) next = std::max(*next, now);
    return next;
}

}  // namespace lumiroute::web
