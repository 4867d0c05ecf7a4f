// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Who may use the web remote, and what each request gets: the rules behind the web
// server's sockets, with time passed in so that tests can drive them.
//
// - The page and its pictures are served to anyone who names this machine.
// - Every request must name this machine in its Host header (one of `own_hosts`), so a
//   foreign name that a rebinding DNS points here is refused.
// - The WebSocket is taken only from the page's own origin: its Origin must be
//   http:// and the same host, so no other web page can drive the scanner through a
//   visitor's browser.
// - Loopback needs no pairing; any other address needs the session cookie that the
//   right code gives. Wrong codes are counted per address: kMaxWrongCodes within
//   kLockWindow lock that address out until the oldest of them is a window old. They
//   are counted for all addresses together too: kWrongCodesPerWindow in one window
//   pause pairing for everyone until that window is over, so that an attacker with many
//   addresses still gets only a few dozen guesses a minute.
// - Only the pictures the page itself shows are served; any other name is refused
//   before anything is drawn or kept for it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "remote/web_http.h"

namespace lumiroute::web {

using Clock = std::chrono::steady_clock;

inline constexpr int kMaxWrongCodes = 5;
inline constexpr std::chrono::seconds kLockWindow{60};
// Wrong codes of all addresses together in one kLockWindow before pairing pauses.
inline constexpr int kWrongCodesPerWindow = 30;
// How long a wrong code waits before it is answered.
inline constexpr std::chrono::milliseconds kWrongCodeDelay{1000};
// Addresses whose wrong codes are remembered; beyond it, a new address cannot try.
inline constexpr std::size_t kMaxTrackedAddresses = 1024;
// Sessions kept at once; the oldest goes first.
inline constexpr std::size_t kMaxSessions = 256;
inline constexpr std::string_view kSessionCookie = "lumiroute_session";

// Connections: page requests and WebSockets at once, and how long a request may take to
// arrive.
inline constexpr int kMaxClients = 16;
inline constexpr int kMaxPendingRequests = 32;
// Of those, from one address: one host cannot hold every place while others wait. A
// browser loads a page over up to six connections at once; a phone behind a router
// shares its address with others.
inline constexpr int kMaxPendingPerAddress = 8;
inline constexpr std::chrono::seconds kRequestTimeout{5};
// One WebSocket message (a command is a few dozen bytes).
inline constexpr std::size_t kMaxMessageBytes = 1024;
// Commands per client: a steady kCommandsPerSecond and bursts of kCommandBurst.
inline constexpr int kCommandsPerSecond = 100;
inline constexpr int kCommandBurst = 50;

// 127.0.0.0/8, ::1 and IPv4-mapped loopback, as a socket names its peer.
bool IsLoopback(std::string_view address);

// The names a client may use for this machine ("192.0.2.1", "localhost", "stage-pc")
// with the port the server listens on: each name with ":PORT", and bare when the port
// is 80. IPv6 names are given in brackets.
std::vector<std::string> OwnHosts(const std::vector<std::string>& names, std::uint16_t port);

// Whether `name` is one of the pictures the page shows ("colour:full:3", "pad").
bool IsServedGlyph(std::string_view name);
// Every one of them, for a cache filled ahead or a test that asks for each.
const std::vector<std::string_view>& ServedGlyphs();

struct Decision {
    enum class Kind {
        Asset,      // serve the page file `name` ("index.html", "app.js", "style.css")
        Glyph,      // serve the window's picture `name` as PNG
        Session,    // tell the page whether it is paired
        Pair,       // check the code in the body (see Gate::Pair)
        WebSocket,  // hand the connection to the WebSocket server
        Refuse,     // answer `status` with `text`
    };
    Kind kind = Kind::Refuse;
    int status = 0;
    std::string name;
    std::string text;
    bool head_only = false;
    bool paired = false;  // loopback or a known session
};

class Gate {
public:
    // `code`: the pairing code; `own_hosts`: from OwnHosts; `make_token`: a fresh
    // unguessable session token on each call.
    Gate(std::string code, std::vector<std::string> own_hosts, std::function<std::string()> make_token);

    const std::string& Code() const { return code_; }
    // The names of this machine, once they are known (when the server listens).
    void SetOwnHosts(std::vector<std::string> own_hosts) { own_hosts_ = std::move(own_hosts); }

    Decision Decide(const HttpRequest& request, std::string_view peer, Clock::time_point now) const;

    enum class Outcome {
        Paired,
        Wrong,
        LockedOut,  // this address, or a new one while the table of addresses is full
        Paused,     // everyone: too many wrong codes of all addresses in this window
    };
    struct Attempt {
        Outcome outcome = Outcome::Wrong;
        std::string token;                   // Paired: the session's cookie value
        std::chrono::seconds retry_after{};  // LockedOut, Paused: until it may try again
    };
    // One try of `code` from `peer`, decided at once (the answer may still wait).
    Attempt Pair(std::string_view peer, std::string_view code, Clock::time_point now);
    bool LockedOut(std::string_view peer, Clock::time_point now) const;
    // How long pairing stays paused for everyone; nothing while it is not.
    std::optional<std::chrono::seconds> PausedFor(Clock::time_point now) const;

    // Forgets every session and asks `code` from now on: every phone must pair again.
    void Renew(std::string code);

    bool HostAllowed(std::string_view host) const;
    // The Origin a request from the page itself carries, for the Host it named.
    bool SameOrigin(const HttpRequest& request) const;
    bool KnowsSession(std::string_view token) const;

private:
    void Forget(Clock::time_point now);

    std::string code_;
    std::vector<std::string> own_hosts_;
    std::function<std::string()> make_token_;
    std::map<std::string, std::deque<Clock::time_point>, std::less<>> wrong_;
    // The window of all addresses' wrong codes: when it began and how many came in it.
    std::optional<Clock::time_point> window_start_;
    int window_wrong_ = 0;
    std::deque<std::string> sessions_;
};

// Requests on their way, per address: a place is taken when a connection is accepted
// and given back when it is answered, handed on or gone.
class PendingByAddress {
public:
    // Whether `address` may have one more; false leaves the count as it was.
    bool Take(const std::string& address);
    void Give(const std::string& address);
    int Of(const std::string& address) const;

private:
    std::map<std::string, int, std::less<>> counts_;
};

// Commands of one client: a bucket of kCommandBurst that refills at kCommandsPerSecond.
class CommandBudget {
public:
    explicit CommandBudget(Clock::time_point now) : last_(now) {}
    // Whether one more command may run now; a refused one costs nothing.
    bool Take(Clock::time_point now);

private:
    double tokens_ = kCommandBurst;
    Clock::time_point last_;
};

}  // namespace lumiroute::web
