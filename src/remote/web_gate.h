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
//   kLockWindow lock that address out until the oldest of them is a window old.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "remote/web_http.h"

namespace lumiroute::web {

using Clock = std::chrono::steady_clock;

inline constexpr int kMaxWrongCodes = 5;
inline constexpr std::chrono::seconds kLockWindow{60};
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

    Decision Decide(const HttpRequest& request, std::string_view peer, Clock::time_point now) const;

    enum class Outcome { Paired, Wrong, LockedOut };
    struct Attempt {
        Outcome outcome = Outcome::Wrong;
        std::string token;                   // Paired: the session's cookie value
        std::chrono::seconds retry_after{};  // LockedOut: until the address may try again
    };
    // One try of `code` from `peer`.
    Attempt Pair(std::string_view peer, std::string_view code, Clock::time_point now);
    bool LockedOut(std::string_view peer, Clock::time_point now) const;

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
    std::deque<std::string> sessions_;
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
