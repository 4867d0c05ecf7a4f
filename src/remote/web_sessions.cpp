// SPDX-License-Identifier: GPL-3.0-or-later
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

WebSessions::~WebSessions() {
    for (auto& [id, client] : clients_) StopStage(client);
    core_.Feed().Unlisten(listen_key_);
}

std::vector<std::string> WebSessions::Open(ClientId id, Millis now) {
    Close(id);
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
    if (message.command.path == kStageViewPath) return ViewStage(id, client, message);
    return {ReplyJson(message.id, core_.Run(message.command))};
}

std::vector<std::string> WebSessions::ViewStage(ClientId id, Client& client, const PageMessage& message) {
    const std::vector<remote::Value>& args = message.command.args;
    const remote::Value* on = args.size() == 1 ? &args[0] : nullptr;
    const bool show = on && (*on == remote::Value{1} || *on == remote::Value{true});
    if (!on || !(show || *on == remote::Value{0} || *on == remote::Value{false}))
        return {ErrorJson(message.id, "Ansicht: 1 oder 0 erwartet.")};
    const remote::Reply done{};
    if (!show) {
        StopStage(client);
        return {ReplyJson(message.id, done)};
    }
    if (client.stage_key == 0)
        client.stage_key = core_.Feed().ListenStage([this, id](const remote::Change& change) {
            const auto it = clients_.find(id);
            if (it == clients_.end()) return;
            it->second.feed.Add(change);
            if (on_pending) on_pending();
        });
    return {StateJson(core_.Feed().StageSnapshot(), false), ReplyJson(message.id, done)};
}

void WebSessions::StopStage(Client& client) {
    if (client.stage_key == 0) return;
    core_.Feed().Unlisten(client.stage_key);
    client.stage_key = 0;
}

void WebSessions::Pong(ClientId id, Millis now) {
    if (const auto it = clients_.find(id); it != clients_.end()) it->second.last_heard = now;
}

void WebSessions::Close(ClientId id) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) return;
    StopStage(it->second);
    clients_.erase(it);
}

std::vector<WebSessions::Outgoing> WebSessions::Poll(Millis now) {
    using Kind = Outgoing::Kind;
    std::vector<Outgoing> out;
    for (auto it = clients_.begin(); it != clients_.end();) {
        Client& client = it->second;
        if (now - client.last_heard >= kSilenceLimitMs) {
            out.push_back({it->first, Kind::Close, "Keine Antwort."});
            StopStage(client);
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
