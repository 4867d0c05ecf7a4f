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

bool IsGlyphName(std::string_view name) {
    return !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':';
    });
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
        if (!IsGlyphName(name)) return Refusal(404, "Nicht gefunden.");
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
}

bool Gate::LockedOut(std::string_view peer, Clock::time_point now) const {
    const auto it = wrong_.find(peer);
    if (it == wrong_.end()) return false;
    return std::count_if(it->second.begin(), it->second.end(),
                         [&](Clock::time_point t) { return now - t < kLockWindow; }) >= kMaxWrongCodes;
}

Gate::Attempt Gate::Pair(std::string_view peer, std::string_view code, Clock::time_point now) {
    Forget(now);
    Attempt attempt;
    auto retry_after = [&] {
        const auto& times = wrong_.find(peer)->second;
        const auto wait = kLockWindow - (now - times.front());
        return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(wait));
    };
    if (LockedOut(peer, now)) {
        attempt.outcome = Outcome::LockedOut;
        attempt.retry_after = retry_after();
        return attempt;
    }
    if (SameSecret(code, code_)) {
        attempt.outcome = Outcome::Paired;
        attempt.token = make_token_();
        sessions_.push_back(attempt.token);
        if (sessions_.size() > kMaxSessions) sessions_.pop_front();
        return attempt;
    }
    // Every address that tried in the last minute is remembered; when that many are, a
    // new one is refused as if locked, so a flood of addresses cannot push out the
    // count of one.
    auto it = wrong_.find(peer);
    if (it == wrong_.end()) {
        if (wrong_.size() >= kMaxTrackedAddresses) {
            attempt.outcome = Outcome::LockedOut;
            attempt.retry_after = kLockWindow;
            return attempt;
        }
        it = wrong_.emplace(std::string(peer), std::deque<Clock::time_point>{}).first;
    }
    it->second.push_back(now);
    if (LockedOut(peer, now)) {
        attempt.outcome = Outcome::LockedOut;
        attempt.retry_after = retry_after();
    } else {
        attempt.outcome = Outcome::Wrong;
    }
    return attempt;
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
