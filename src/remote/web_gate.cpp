// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/web_gate.h"

#include <algorithm>
#include <utility>

namespace lumiroute::web {

namespace {

// Compares without stopping at the first difference, so the time of an answer tells
// nothing of how much of a code was right.
bool SameSecret(std::string_view a, std::string_view b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::string_view longer = a.size() >= b.size() ? a : b;
    for (std::size_t i = 0; i < longer.size(); ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : '\0');
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : '\0');
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

Decision Refusal(int status, std::string text) {
    Decision d;
    d.kind = Decision::Kind::Refuse;
    d.status = status;
    d.text = std::move(text);
    return d;
}

}  // namespace

bool IsLoopback(std::string_view address) {
    if (address == "::1") return true;
    if (address.substr(0, 7) == "::ffff:") address.remove_prefix(7);
    return address.substr(0, 4) == "127.";
}

std::vector<std::string> OwnHosts(const std::vector<std::string>& names, std::uint16_t port) {
    std::vector<std::string> hosts;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        hosts.push_back(name + ":" + std::to_string(port));
        if (port == 80) hosts.push_back(name);
    }
    return hosts;
}

const std::vector<std::string_view>& ServedGlyphs() {
    // The names index.html and app.js ask for; the window draws more, which no phone needs.
    static const std::vector<std::string_view> names = {
        "colour:full:1", "colour:full:2", "colour:full:3", "colour:full:4", "colour:full:5", "colour:full:6",
        "colour:full:7", "colour:full:8", "gobo:1",        "gobo:2",        "gobo:3",        "gobo:4",
        "gobo:5",        "gobo:6",        "gobo:7",        "speed:norm",    "speed:low",     "speed:med",
        "speed:fast",    "rot:left",      "rot:stop",      "rot:right",     "shutter:open",  "shutter:closed",
        "shutter:flash", "effect:open",   "effect:flood",  "effect:art",    "effect:day",    "effect:prism",
        "reset",         "step:back",     "step:forward",  "play",          "stop",          "pad",
    };
    return names;
}

bool IsServedGlyph(std::string_view name) {
    const auto& names = ServedGlyphs();
    return std::find(names.begin(), names.end(), name) != names.end();
}

Gate::Gate(std::string code, std::vector<std::string> own_hosts, std::function<std::string()> make_token)
    : code_(std::move(code)), own_hosts_(std::move(own_hosts)), make_token_(std::move(make_token)) {}

bool Gate::HostAllowed(std::string_view host) const {
    return std::any_of(own_hosts_.begin(), own_hosts_.end(),
                       [&](const std::string& own) { return EqualsIgnoringCase(own, host); });
}

bool Gate::SameOrigin(const HttpRequest& request) const {
    const std::string_view origin = request.Header("origin");
    const std::string_view host = request.Header("host");
    constexpr std::string_view kScheme = "http://";
    return origin.size() > kScheme.size() && EqualsIgnoringCase(origin.substr(0, kScheme.size()), kScheme) &&
           HostAllowed(host) && EqualsIgnoringCase(origin.substr(kScheme.size()), host);
}

bool Gate::KnowsSession(std::string_view token) const {
    return !token.empty() && std::any_of(sessions_.begin(), sessions_.end(),
                                         [&](const std::string& known) { return SameSecret(known, token); });
}

Decision Gate::Decide(const HttpRequest& request, std::string_view peer, Clock::time_point /*now*/) const {
    if (!HostAllowed(request.Header("host"))) return Refusal(421, "Diese Adresse gehört nicht zu Lumiroute.");
    Decision d;
    d.paired = IsLoopback(peer) || KnowsSession(CookieValue(request.Header("cookie"), kSessionCookie));
    const bool get = request.method == "GET" || request.method == "HEAD";
    d.head_only = request.method == "HEAD";
    const std::string& path = request.path;

    if (path == "/" || path == "/index.html" || path == "/app.js" || path == "/style.css") {
        if (!get) return Refusal(405, "Nur GET.");
        d.kind = Decision::Kind::Asset;
        d.name = path == "/" ? "index.html" : path.substr(1);
        return d;
    }
    constexpr std::string_view kGlyph = "/glyph/";
    constexpr std::string_view kPng = ".png";
    if (path.size() > kGlyph.size() + kPng.size() && path.compare(0, kGlyph.size(), kGlyph) == 0 &&
        path.compare(path.size() - kPng.size(), kPng.size(), kPng) == 0) {
        if (!get) return Refusal(405, "Nur GET.");
        const std::string name = path.substr(kGlyph.size(), path.size() - kGlyph.size() - kPng.size());
        if (!IsServedGlyph(name)) return Refusal(404, "Nicht gefunden.");
        d.kind = Decision::Kind::Glyph;
        d.name = name;
        return d;
    }
    if (path == "/session") {
        if (!get) return Refusal(405, "Nur GET.");
        d.kind = Decision::Kind::Session;
        return d;
    }
    if (path == "/pair") {
        if (request.method != "POST") return Refusal(405, "Nur POST.");
        // A form of another site could send a code in a visitor's name.
        if (!SameOrigin(request)) return Refusal(403, "Fremde Herkunft abgelehnt.");
        d.kind = Decision::Kind::Pair;
        return d;
    }
    if (path == "/ws") {
        if (request.method != "GET") return Refusal(405, "Nur GET.");
        if (!EqualsIgnoringCase(request.Header("upgrade"), "websocket")) return Refusal(426, "Nur als WebSocket.");
        if (!SameOrigin(request)) return Refusal(403, "Fremde Herkunft abgelehnt.");
        if (!d.paired) return Refusal(403, "Nicht gekoppelt: bitte zuerst den Code eingeben.");
        d.kind = Decision::Kind::WebSocket;
        return d;
    }
    return Refusal(404, "Nicht gefunden.");
}

void Gate::Forget(Clock::time_point now) {
    for (auto it = wrong_.begin(); it != wrong_.end();) {
        auto& times = it->second;
        while (!times.empty() && now - times.front() >= kLockWindow) times.pop_front();
        it = times.empty() ? wrong_.erase(it) : std::next(it);
    }
    if (window_start_ && now - *window_start_ >= kLockWindow) {
        window_start_.reset();
        window_wrong_ = 0;
    }
}

bool Gate::LockedOut(std::string_view peer, Clock::time_point now) const {
    const auto it = wrong_.find(peer);
    if (it == wrong_.end()) return false;
    return std::count_if(it->second.begin(), it->second.end(),
                         [&](Clock::time_point t) { return now - t < kLockWindow; }) >= kMaxWrongCodes;
}

std::optional<std::chrono::seconds> Gate::PausedFor(Clock::time_point now) const {
    if (!window_start_ || window_wrong_ < kWrongCodesPerWindow) return std::nullopt;
    const auto left = kLockWindow - (now - *window_start_);
    if (left <= Clock::duration::zero()) return std::nullopt;
    return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(left));
}

void Gate::Renew(std::string code) {
    code_ = std::move(code);
    sessions_.clear();
}

Gate::Attempt Gate::Pair(std::string_view peer, std::string_view code, Clock::time_point now) {
    Forget(now);
    Attempt attempt;
    auto refuse = [&](Outcome outcome, std::chrono::seconds retry_after) {
        attempt.outcome = outcome;
        attempt.retry_after = retry_after;
        return attempt;
    };
    auto retry_after = [&] {
        const auto& times = wrong_.find(peer)->second;
        const auto wait = kLockWindow - (now - times.front());
        return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(wait));
    };
    // Every refusal comes before the code is looked at: a refused try learns nothing.
    if (const auto paused = PausedFor(now)) return refuse(Outcome::Paused, *paused);
    if (LockedOut(peer, now)) return refuse(Outcome::LockedOut, retry_after());
    // Every address that tried in the last minute is remembered; when that many are, a
    // new one may not try at all, so a flood of addresses cannot push out the count of
    // one nor guess past it.
    auto it = wrong_.find(peer);
    if (it == wrong_.end()) {
        if (wrong_.size() >= kMaxTrackedAddresses) return refuse(Outcome::LockedOut, kLockWindow);
        it = wrong_.emplace(std::string(peer), std::deque<Clock::time_point>{}).first;
    }
    // Counted before it is compared, and given back only when it was right.
    it->second.push_back(now);
    if (SameSecret(code, code_)) {
        it->second.pop_back();
        if (it->second.empty()) wrong_.erase(it);
        attempt.outcome = Outcome::Paired;
        attempt.token = make_token_();
        sessions_.push_back(attempt.token);
        if (sessions_.size() > kMaxSessions) sessions_.pop_front();
        return attempt;
    }
    if (!window_start_) window_start_ = now;
    ++window_wrong_;
    if (LockedOut(peer, now)) return refuse(Outcome::LockedOut, retry_after());
    attempt.outcome = Outcome::Wrong;
    return attempt;
}

bool PendingByAddress::Take(const std::string& address) {
    int& count = counts_[address];
    if (count >= kMaxPendingPerAddress) return false;
    ++count;
    return true;
}

void PendingByAddress::Give(const std::string& address) {
    const auto it = counts_.find(address);
    if (it == counts_.end()) return;
    if (--it->second <= 0) counts_.erase(it);
}

int PendingByAddress::Of(const std::string& address) const {
    const auto it = counts_.find(address);
    return it == counts_.end() ? 0 : it->second;
}

bool CommandBudget::Take(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    if (seconds > 0) tokens_ = std::min<double>(kCommandBurst, tokens_ + seconds * kCommandsPerSecond);
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

}  // namespace lumiroute::web
