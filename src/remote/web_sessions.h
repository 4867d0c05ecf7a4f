// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The web remote's live pages without their sockets, as OscServer is the OSC remote
// without its one: the platform hands over each WebSocket that opens, each text message
// and pong that arrives and each socket that closes, and sends what comes back; it calls
// Poll when NextWake comes (and soon after on_pending fires) and does what that says.
//
// A page gets the whole state when it opens, a reply to each command, and the state
// feed coalesced to at most 44 updates a second. Commands beyond a page's budget are
// answered and not run. A page is pinged every kPingIntervalMs and closed when it has not
// been heard from (a pong or a message) for kSilenceLimitMs: a phone that walked out of
// the network no longer holds a place. The stage entries go only to a page that shows
// its stage: it asks with the message for kStageViewPath (1 to show, 0 to hide).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/coalescer.h"
#include "remote/remote_core.h"
#include "remote/web_gate.h"

namespace lumiroute::web {

inline constexpr std::int64_t kPingIntervalMs = 5'000;
inline constexpr std::int64_t kSilenceLimitMs = 10'000;
// Unsent bytes of one WebSocket beyond which it no longer keeps up: the whole state is
// a few kilobytes, so this is dozens of updates that did not leave.
inline constexpr std::size_t kMaxUnsentBytes = 256 * 1024;

// Whether a client with `unsent` bytes still queued is to be closed; it reconnects and
// gets the whole state, rather than the program keeping a growing queue for it.
inline bool FallenBehind(std::size_t unsent) { return unsent > kMaxUnsentBytes; }

struct PageMessage;

inline constexpr std::string_view kStageViewPath = "view/stage";

class WebSessions {
public:
    using Millis = remote::Coalescer::Millis;
    using ClientId = std::uint64_t;

    struct Outgoing {
        enum class Kind { Text, Ping, Close };
        ClientId client = 0;
        Kind kind = Kind::Text;
        std::string text;  // Text: the message; Close: the reason
    };

    explicit WebSessions(remote::RemoteCore& core);
    ~WebSessions();
    WebSessions(const WebSessions&) = delete;
    WebSessions& operator=(const WebSessions&) = delete;

    // A page's WebSocket has opened: the whole state, to send it.
    std::vector<std::string> Open(ClientId id, Millis now);
    // One text message of page `id`: its reply. Nothing for a client not open.
    std::vector<std::string> Message(ClientId id, std::string_view text, Millis now);
    void Pong(ClientId id, Millis now);
    // The socket has gone; unknown ids are no error (Poll may have closed it first).
    void Close(ClientId id);

    // The feedback that is due, the pings and the closes of silent pages (which are
    // forgotten here at once).
    std::vector<Outgoing> Poll(Millis now);
    std::optional<Millis> NextWake(Millis now) const;

    // Fires when feedback becomes pending, inside whatever event changed the window; the
    // platform then calls Poll once that event is over.
    std::function<void()> on_pending;

    std::size_t Clients() const { return clients_.size(); }

private:
    struct Client {
        explicit Client(Millis now);
        remote::Coalescer feed;
        CommandBudget budget;
        Millis last_heard;
        Millis next_ping;
        int stage_key = 0;  // its stage listener, while it shows the stage
    };
    std::vector<std::string> ViewStage(ClientId id, Client& client, const PageMessage& message);
    void StopStage(Client& client);

    remote::RemoteCore& core_;
    std::map<ClientId, Client> clients_;
    int listen_key_ = 0;
};

}  // namespace lumiroute::web
