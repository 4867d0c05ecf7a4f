// SPDX-License-Identifier: GPL-3.0-or-later
// The web remote's pages over the real program, without a socket: the state at open,
// replies and refusals, the feed coalesced to 44 updates a second on the manual clock,
// the command budget, pings and the close of a page gone silent.

#include "remote/web_sessions.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "remote_rig.h"

namespace lumiroute::web {
namespace {

using Kind = WebSessions::Outgoing::Kind;
using nlohmann::json;

struct SessionsRig : testing::RemoteRig {
    SessionsRig() {
        sessions.on_pending = [this] { ++pending; };
    }
    json Open(WebSessions::ClientId id) {
        const auto texts = sessions.Open(id, clock.Now());
        EXPECT_EQ(texts.size(), 1u);
        return texts.empty() ? json() : json::parse(texts.front());
    }
    json Say(WebSessions::ClientId id, const std::string& text) {
        const auto texts = sessions.Message(id, text, clock.Now());
        EXPECT_EQ(texts.size(), 1u) << text;
        return texts.empty() ? json() : json::parse(texts.front());
    }
    // The state updates due now, per client.
    std::vector<std::pair<WebSessions::ClientId, json>> Updates() {
        std::vector<std::pair<WebSessions::ClientId, json>> out;
        for (const auto& o : sessions.Poll(clock.Now()))
            if (o.kind == Kind::Text) out.emplace_back(o.client, json::parse(o.text));
        return out;
    }
    WebSessions sessions{core};
    int pending = 0;
};

TEST(WebSessions, APageGetsTheWholeStateThenRepliesAndWhatChanged) {
    SessionsRig r;
    const json state = r.Open(1);
    EXPECT_EQ(state["full"], true);
    EXPECT_EQ(state["state"].size(), r.core.Feed().Snapshot().size());
    EXPECT_EQ(state["state"]["colour/1"], 1);
    r.Open(2);
    EXPECT_TRUE(r.Updates().empty());

    EXPECT_EQ(r.Say(1, R"({"id":7,"command":"colour/3"})"), json::parse(R"({"reply":7,"ok":true})"));
    EXPECT_EQ(r.dmx.SentOn(5).back(), 36);
    EXPECT_GE(r.pending, 1);
    // Both pages hear of it, the one that sent it too.
    const auto updates = r.Updates();
    ASSERT_EQ(updates.size(), 2u);
    for (const auto& [id, update] : updates) {
        EXPECT_FALSE(update.contains("full"));
        EXPECT_EQ(update["state"]["colour/3"], 1);
        EXPECT_EQ(update["state"]["colour/1"], 0);
    }
    // Refusals come back plainly and change nothing.
    EXPECT_EQ(r.Say(1, R"({"id":8,"command":"open"})")["reason"], "Unbekannter Befehl.");
    EXPECT_EQ(r.Say(1, "not json"), json::parse(R"({"reply":null,"ok":false,"reason":"Keine Nachricht der Seite."})"));
    {
        remote::DeskModal::Scope box(r.modal);
        EXPECT_EQ(r.Say(2, R"({"id":9,"command":"colour/1"})")["reason"], "Am Pult ist ein Fenster offen.");
    }
    EXPECT_EQ(r.dmx.SentOn(5).back(), 36);
    EXPECT_TRUE(r.Updates().empty());

    // A closed page gets nothing more, and a message in flight for it is dropped.
    r.clock.Advance(100);
    r.sessions.Close(1);
    r.sessions.Close(1);
    EXPECT_TRUE(r.sessions.Message(1, R"({"command":"colour/2"})", r.clock.Now()).empty());
    EXPECT_EQ(r.Say(2, R"({"command":"colour/2"})")["ok"], true);
    const auto after = r.Updates();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front().first, 2u);
    EXPECT_EQ(r.sessions.Clients(), 1u);
}

TEST(WebSessions, TheFeedIsCoalescedToFortyFourUpdatesASecondAndTheLastValueArrives) {
    SessionsRig r;
    r.Open(1);
    r.Open(2);
    int updates = 0;
    json last;
    using remote::kMaxUpdatesPerSecond;
    // A drag from page 1 for a second, a position every 10 ms (the budget's rate), and
    // the feed polled every millisecond.
    int pan = 0;
    for (int ms = 0; ms < 1000; ++ms) {
        if (ms % 10 == 0) {
            pan = ms % 256;
            r.Say(1, R"({"command":"pantilt","value":[)" + std::to_string(pan) + ",7]}");
        }
        for (auto& [id, update] : r.Updates())
            if (id == 2) {
                ++updates;
                last = update;
            }
        r.clock.Advance(1);
    }
    EXPECT_LE(updates, kMaxUpdatesPerSecond + 1);
    EXPECT_GE(updates, kMaxUpdatesPerSecond - 2);
    // Nothing is lost: what is still held back comes with the next update.
    r.clock.Advance(1000 / kMaxUpdatesPerSecond + 1);
    for (auto& [id, update] : r.Updates())
        if (id == 2) last = update;
    EXPECT_EQ(last["state"]["pantilt"], json::parse("[" + std::to_string(pan) + ",7]")) << last.dump();
}

TEST(WebSessions, CommandsBeyondTheBudgetAreAnsweredAndNotRun) {
    SessionsRig r;
    r.Open(1);
    int ok = 0, slow = 0;
    for (int i = 0; i < kCommandBurst + 20; ++i) {
        const json reply = r.Say(1, R"({"id":)" + std::to_string(i) + R"(,"command":"scene","value":2})");
        ok += reply["ok"] == true;
        if (reply["ok"] == false) {
            EXPECT_EQ(reply["reason"], "Zu viele Befehle: bitte langsamer.");
            EXPECT_EQ(reply["reply"], i);
            ++slow;
        }
    }
    EXPECT_EQ(ok, kCommandBurst);
    EXPECT_EQ(slow, 20);
    r.clock.Advance(1000);
    EXPECT_EQ(r.Say(1, R"({"command":"scene","value":3})")["ok"], true);
}

TEST(WebSessions, APageThatStopsAnsweringPingsIsClosed) {
    SessionsRig r;
    r.Open(1);
    r.Open(2);
    EXPECT_EQ(r.sessions.NextWake(r.clock.Now()), r.clock.Now() + kPingIntervalMs);
    r.clock.Advance(kPingIntervalMs);
    const auto pings = r.sessions.Poll(r.clock.Now());
    ASSERT_EQ(pings.size(), 2u);
    for (const auto& o : pings) EXPECT_EQ(o.kind, Kind::Ping);
    // Page 1 answers; page 2 has walked out of the network.
    r.clock.Advance(1000);
    r.sessions.Pong(1, r.clock.Now());
    r.clock.Advance(kSilenceLimitMs - kPingIntervalMs - 1000);
    std::vector<std::pair<WebSessions::ClientId, Kind>> seen;
    for (const auto& o : r.sessions.Poll(r.clock.Now())) seen.emplace_back(o.client, o.kind);
    EXPECT_EQ(seen, (std::vector<std::pair<WebSessions::ClientId, Kind>>{{1, Kind::Ping}, {2, Kind::Close}}));
    EXPECT_EQ(r.sessions.Clients(), 1u);
    // A message counts as an answer too.
    r.clock.Advance(kSilenceLimitMs - 1);
    r.Say(1, R"({"command":"colour/2"})");
    r.clock.Advance(kSilenceLimitMs - 1);
    for (const auto& o : r.sessions.Poll(r.clock.Now())) EXPECT_NE(o.kind, Kind::Close);
    r.clock.Advance(1);
    const auto closed = r.sessions.Poll(r.clock.Now());
    ASSERT_FALSE(closed.empty());
    EXPECT_EQ(closed.back().kind, Kind::Close);
    EXPECT_EQ(r.sessions.Clients(), 0u);
    EXPECT_FALSE(r.sessions.NextWake(r.clock.Now()));  // nothing left to wake for
}

TEST(WebSessions, AClientFallenBehindIsOneWithAQuarterMegabyteUnsent) {
    EXPECT_FALSE(FallenBehind(kMaxUnsentBytes));
    EXPECT_TRUE(FallenBehind(kMaxUnsentBytes + 1));
}

}  // namespace
}  // namespace lumiroute::web
