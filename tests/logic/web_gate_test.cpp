// SPDX-License-Identifier: GPL-3.0-or-later
// The web remote's rules without a socket: reading requests within their bounds, which
// names and origins are this machine's, pairing, its lock-out and its pause, requests
// per address, and the command budget.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "remote/web_gate.h"
#include "remote/web_http.h"
#include "remote/web_setting.h"

namespace lumiroute::web {
namespace {

using namespace std::chrono_literals;

const Clock::time_point kStart{};

std::string Get(const std::string& path, const std::string& more = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 192.0.2.1:8080\r\n" + more + "\r\n";
}

TEST(WebHttp, RequestsAreReadWithinTheirBounds) {
    struct Row {
        const char* what;
        std::string bytes;
        ParseStatus status;
        int http_status;
    };
    const std::string big_header = "GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(kMaxHeaderBytes, 'x') + "\r\n\r\n";
    std::string many_lines = "GET / HTTP/1.1\r\nHost: a\r\n";
    for (std::size_t i = 0; i < kMaxHeaderLines; ++i) many_lines += "X: y\r\n";
    many_lines += "\r\n";
    const std::vector<Row> rows = {
        {"plain GET", Get("/"), ParseStatus::Complete, 0},
        {"bare line feeds", "GET / HTTP/1.1\nHost: a\n\n", ParseStatus::Complete, 0},
        {"half a header", "GET / HTTP/1.1\r\nHost: a\r\n", ParseStatus::Incomplete, 0},
        {"nothing yet", "", ParseStatus::Incomplete, 0},
        {"endless header", "GET / HTTP/1.1\r\nX: " + std::string(kMaxHeaderBytes, 'x'), ParseStatus::Refused, 431},
        {"header just too large", big_header, ParseStatus::Refused, 431},
        {"too many lines", many_lines, ParseStatus::Refused, 431},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", ParseStatus::Refused, 400},
        {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", ParseStatus::Refused, 400},
        {"two Origins", Get("/ws", "Origin: http://a\r\nOrigin: http://b\r\n"), ParseStatus::Refused, 400},
        {"continuation line", Get("/", "X: a\r\n b\r\n"), ParseStatus::Refused, 400},
        {"control byte in a value", Get("/", std::string("X: a\x01") + "\r\n"), ParseStatus::Refused, 400},
        {"absolute target", "GET http://a/ HTTP/1.1\r\nHost: a\r\n\r\n", ParseStatus::Refused, 400},
        {"long target", Get("/" + std::string(kMaxTargetBytes, 'a')), ParseStatus::Refused, 414},
        {"HTTP/2 line", "GET / HTTP/2\r\nHost: a\r\n\r\n", ParseStatus::Refused, 505},
        {"garbage line", "hello\r\n\r\n", ParseStatus::Refused, 400},
        {"chunked body", Get("/pair", "Transfer-Encoding: chunked\r\n"), ParseStatus::Refused, 501},
        {"large body", Get("/pair", "Content-Length: 257\r\n"), ParseStatus::Refused, 413},
        {"huge body", Get("/pair", "Content-Length: 99999999999\r\n"), ParseStatus::Refused, 400},
        {"signed length", Get("/pair", "Content-Length: -1\r\n"), ParseStatus::Refused, 400},
        {"body on its way", Get("/pair", "Content-Length: 11\r\n") + "code=12", ParseStatus::Incomplete, 0},
        {"whole body", Get("/pair", "Content-Length: 11\r\n") + "code=123456", ParseStatus::Complete, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ParseResult r = ParseHttpRequest(row.bytes);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.http_status, row.http_status) << r.reason;
    }

    const ParseResult r =
        ParseHttpRequest(Get("/pair?x=1", "Content-Length: 11\r\nCookie: a=b; lumiroute_session=t0k\r\n") +
                         "code=123456" + "GET / HTTP/1.1");
    ASSERT_EQ(r.status, ParseStatus::Complete);
    EXPECT_EQ(r.request.path, "/pair");
    EXPECT_EQ(r.request.query, "x=1");
    EXPECT_EQ(r.request.body, "code=123456");
    EXPECT_EQ(FormValue(r.request.body, "code"), "123456");
    EXPECT_EQ(CookieValue(r.request.Header("cookie"), kSessionCookie), "t0k");
    EXPECT_EQ(r.consumed, Get("/pair?x=1", "Content-Length: 11\r\nCookie: a=b; lumiroute_session=t0k\r\n").size() + 11);
}

TEST(WebSetting, ListenAddressAndCode) {
    struct Row {
        const char* value;
        bool ok;
        ListenAddress listen;
    };
    const std::vector<Row> rows = {
        {"8080", true, {"127.0.0.1", 8080}},
        {"0.0.0.0:80", true, {"0.0.0.0", 80}},
        {" 192.0.2.1:65535 ", true, {"192.0.2.1", 65535}},
        {"localhost:9000", true, {"127.0.0.1", 9000}},
        {"0", false, {}},
        {"65536", false, {}},
        {"192.0.2.1", false, {}},
        {"192.0.2.01:80", false, {}},
        {"192.0.2:80", false, {}},
        {"256.0.0.1:80", false, {}},
        {"stage:80", false, {}},
        {"", false, {}},
        {"+80", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        std::string problem;
        const auto listen = ParseListenAddress(row.value, problem);
        ASSERT_EQ(listen.has_value(), row.ok) << problem;
        if (listen) {
            EXPECT_EQ(*listen, row.listen);
        }
        EXPECT_EQ(problem.empty(), row.ok);
    }
    EXPECT_TRUE(IsPairingCode("000000"));
    EXPECT_FALSE(IsPairingCode("12345"));
    EXPECT_FALSE(IsPairingCode("12345a"));
    EXPECT_FALSE(IsPairingCode(std::string(kMaxCodeDigits + 1, '1')));

    auto read = [](std::string_view text) {
        Settings settings = Settings::FromText(text, "f");
        return ReadWebSetting(settings);
    };
    const WebSetting s = read("output = artnet\nweb = 0.0.0.0:8080 # stage\nweb_code = 12345\n");
    ASSERT_TRUE(s.listen);
    EXPECT_EQ(s.listen->port, 8080);
    EXPECT_EQ(s.code, "");  // too short: a random one
    EXPECT_EQ(s.problem, "f:3: web_code takes 6 to 32 digits; a random code is used");
    const WebSetting off = read("output = artnet\nweb = nowhere\n");
    EXPECT_FALSE(off.listen);
    EXPECT_NE(off.problem.find("f:2: web = "), std::string::npos);
    EXPECT_EQ(read("web_code=987654\nweb=9000").code, "987654");
}

TEST(WebSetting, RandomCodesAreEightDigitsAndSpread) {
    unsigned next = 0;
    auto counter = [&next] { return next++ * 2654435761u; };
    std::vector<std::string> codes;
    for (int i = 0; i < 50; ++i) codes.push_back(MakePairingCode(counter));
    for (const std::string& code : codes) {
        EXPECT_TRUE(IsPairingCode(code)) << code;
        EXPECT_EQ(code.size(), 8u) << code;
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(std::unique(codes.begin(), codes.end()), codes.end());
    // A draw in the uneven top of the range is thrown away.
    std::vector<unsigned> draws = {UINT32_MAX, 123};
    auto scripted = [&draws] {
        const unsigned d = draws.front();
        draws.erase(draws.begin());
        return d;
    };
    EXPECT_EQ(MakePairingCode(scripted), "00000123");
}

class WebGateTest : public ::testing::Test {
protected:
    int tokens = 0;
    Gate gate{"424242", OwnHosts({"192.0.2.1", "localhost", "127.0.0.1", "stage-pc"}, 8080),
              [this] { return "token" + std::to_string(++tokens); }};

    Decision Ask(const std::string& bytes, const std::string& peer = "192.0.2.9") {
        const ParseResult r = ParseHttpRequest(bytes);
        EXPECT_EQ(r.status, ParseStatus::Complete) << bytes;
        return gate.Decide(r.request, peer, kStart);
    }
};

TEST_F(WebGateTest, HostsOriginsAndPairingDecideEachRequest) {
    using K = Decision::Kind;
    const Gate::Attempt paired = gate.Pair("192.0.2.9", "424242", kStart);
    ASSERT_EQ(paired.outcome, Gate::Outcome::Paired);
    const std::string ws = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
    const std::string own = "Origin: http://192.0.2.1:8080\r\n";
    const std::string cookie = "Cookie: lumiroute_session=" + paired.token + "\r\n";
    struct Row {
        const char* what;
        std::string bytes;
        std::string peer;
        K kind;
        int status;
    };
    auto req = [](const std::string& host, const std::string& path, const std::string& more) {
        return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + more + "\r\n";
    };
    const std::vector<Row> rows = {
        {"the page", Get("/"), "192.0.2.9", K::Asset, 0},
        {"its script", Get("/app.js"), "192.0.2.77", K::Asset, 0},
        {"a glyph", Get("/glyph/colour:full:3.png"), "192.0.2.9", K::Glyph, 0},
        {"a glyph named like a path", Get("/glyph/..%2f..%2fetc.png"), "192.0.2.9", K::Refuse, 404},
        // The window draws it, but the page never asks for it.
        {"a glyph the page does not show", Get("/glyph/colour:half:3.png"), "192.0.2.9", K::Refuse, 404},
        {"a name of no glyph", Get("/glyph/zz9.png"), "192.0.2.9", K::Refuse, 404},
        {"a file beside the page", Get("/etc/passwd"), "192.0.2.9", K::Refuse, 404},
        {"dot segments", Get("/../index.html"), "192.0.2.9", K::Refuse, 404},
        {"posted page", "POST / HTTP/1.1\r\nHost: 192.0.2.1:8080\r\n\r\n", "192.0.2.9", K::Refuse, 405},
        {"session status", Get("/session"), "192.0.2.9", K::Session, 0},
        {"a name of this machine", req("STAGE-PC:8080", "/", ""), "192.0.2.9", K::Asset, 0},
        {"another port", req("192.0.2.1:8081", "/", ""), "192.0.2.9", K::Refuse, 421},
        {"a rebound name", req("evil.example:8080", "/", ""), "192.0.2.9", K::Refuse, 421},
        {"a rebound name on loopback", req("evil.example:8080", "/ws", ws), "127.0.0.1", K::Refuse, 421},
        {"loopback socket", req("127.0.0.1:8080", "/ws", ws + "Origin: http://127.0.0.1:8080\r\n"), "127.0.0.1",
         K::WebSocket, 0},
        {"loopback by name", req("localhost:8080", "/ws", ws + "Origin: http://localhost:8080\r\n"), "::1",
         K::WebSocket, 0},
        {"loopback, foreign origin", req("127.0.0.1:8080", "/ws", ws + "Origin: http://evil.example\r\n"), "127.0.0.1",
         K::Refuse, 403},
        {"loopback, origin of another own name", req("127.0.0.1:8080", "/ws", ws + "Origin: http://localhost:8080\r\n"),
         "127.0.0.1", K::Refuse, 403},
        {"loopback, https origin", req("127.0.0.1:8080", "/ws", ws + "Origin: https://127.0.0.1:8080\r\n"), "127.0.0.1",
         K::Refuse, 403},
        {"loopback, no origin", req("127.0.0.1:8080", "/ws", ws), "127.0.0.1", K::Refuse, 403},
        {"paired socket", Get("/ws", ws + own + cookie), "192.0.2.9", K::WebSocket, 0},
        {"paired cookie, foreign origin", Get("/ws", ws + "Origin: http://192.0.2.66:8080\r\n" + cookie), "192.0.2.9",
         K::Refuse, 403},
        {"unpaired socket", Get("/ws", ws + own), "192.0.2.9", K::Refuse, 403},
        {"guessed cookie", Get("/ws", ws + own + "Cookie: lumiroute_session=token2\r\n"), "192.0.2.9", K::Refuse, 403},
        {"socket without upgrade", Get("/ws", own + cookie), "192.0.2.9", K::Refuse, 426},
        {"pair by GET", Get("/pair", own), "192.0.2.9", K::Refuse, 405},
        {"pair from this page", "POST /pair HTTP/1.1\r\nHost: 192.0.2.1:8080\r\n" + own + "\r\n", "192.0.2.9", K::Pair,
         0},
        {"pair from another site", "POST /pair HTTP/1.1\r\nHost: 192.0.2.1:8080\r\nOrigin: http://evil.example\r\n\r\n",
         "192.0.2.9", K::Refuse, 403},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Decision d = Ask(row.bytes, row.peer);
        EXPECT_EQ(d.kind, row.kind) << d.text;
        EXPECT_EQ(d.status, row.status) << d.text;
    }
    EXPECT_EQ(Ask(Get("/")).name, "index.html");
    EXPECT_EQ(Ask(Get("/glyph/gobo:3.png")).name, "gobo:3");
    EXPECT_TRUE(Ask(Get("/session", cookie)).paired);
    EXPECT_FALSE(Ask(Get("/session")).paired);
    EXPECT_TRUE(Ask(Get("/session"), "127.0.0.5").paired);
    EXPECT_TRUE(Ask(Get("/session"), "::ffff:127.0.0.1").paired);
    EXPECT_FALSE(Ask(Get("/session"), "::ffff:192.0.2.9").paired);
}

TEST_F(WebGateTest, FiveWrongCodesAMinuteLockOneAddressOut) {
    using O = Gate::Outcome;
    const std::string a = "192.0.2.9", b = "192.0.2.10";
    for (int i = 1; i < kMaxWrongCodes; ++i) EXPECT_EQ(gate.Pair(a, "000000", kStart + i * 1s).outcome, O::Wrong) << i;
    const Gate::Attempt fifth = gate.Pair(a, "000001", kStart + 10s);
    EXPECT_EQ(fifth.outcome, O::LockedOut);
    EXPECT_EQ(fifth.retry_after, 51s);  // the first wrong code, at 1 s, leaves the window at 61 s
    // Locked out, the right code does not pair either, and costs nothing more.
    const Gate::Attempt right = gate.Pair(a, "424242", kStart + 30s);
    EXPECT_EQ(right.outcome, O::LockedOut);
    EXPECT_TRUE(right.token.empty());
    EXPECT_EQ(right.retry_after, 31s);
    // Another address is not locked.
    EXPECT_EQ(gate.Pair(b, "424242", kStart + 30s).outcome, O::Paired);
    // Once the first wrong code is a minute old, four remain in the window: one more try.
    EXPECT_TRUE(gate.LockedOut(a, kStart + 60s));
    EXPECT_FALSE(gate.LockedOut(a, kStart + 61s));
    EXPECT_EQ(gate.Pair(a, "999999", kStart + 61s).outcome, O::LockedOut);
    EXPECT_EQ(gate.Pair(a, "424242", kStart + 200s).outcome, O::Paired);
    // Wrong codes that never come five to a minute never lock.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(gate.Pair(b, "1", kStart + 300s + i * 16s).outcome, O::Wrong) << i;
    // A shorter or longer code is simply wrong.
    EXPECT_EQ(gate.Pair("192.0.2.11", "4242420", kStart).outcome, O::Wrong);
    EXPECT_EQ(gate.Pair("192.0.2.11", "", kStart).outcome, O::Wrong);
}

TEST_F(WebGateTest, SessionsAreFreshAndBounded) {
    const std::string first = gate.Pair("192.0.2.9", "424242", kStart).token;
    const std::string second = gate.Pair("192.0.2.9", "424242", kStart).token;
    EXPECT_NE(first, second);
    EXPECT_TRUE(gate.KnowsSession(first));
    EXPECT_FALSE(gate.KnowsSession(""));
    for (std::size_t i = 0; i < kMaxSessions; ++i) gate.Pair("192.0.2.9", "424242", kStart);
    EXPECT_FALSE(gate.KnowsSession(first));  // the oldest went first
    EXPECT_TRUE(gate.KnowsSession("token" + std::to_string(tokens)));
}

TEST_F(WebGateTest, WrongCodesOfAllAddressesTogetherPausePairingForTheRestOfTheMinute) {
    using O = Gate::Outcome;
    // One wrong code from each of 1,030 addresses, then eight and the right one from one
    // more: only the first kWrongCodesPerWindow are looked at.
    int compared = 0;
    for (int i = 0; i < 1030; ++i) {
        const auto attempt =
            gate.Pair("198.18." + std::to_string(i / 256) + "." + std::to_string(i % 256), "0", kStart + i * 10ms);
        compared += attempt.outcome == O::Wrong;
        if (i >= kWrongCodesPerWindow) ASSERT_EQ(attempt.outcome, O::Paused) << i;
    }
    EXPECT_EQ(compared, kWrongCodesPerWindow);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gate.Pair("198.51.100.7", "0", kStart + 20s).outcome, O::Paused);
    // While paused the right code does not pair either: nothing is compared.
    const Gate::Attempt right = gate.Pair("198.51.100.7", "424242", kStart + 20s);
    EXPECT_EQ(right.outcome, O::Paused);
    EXPECT_TRUE(right.token.empty());
    EXPECT_EQ(right.retry_after, 40s);  // the window began with the first wrong code
    EXPECT_EQ(gate.PausedFor(kStart + 59500ms), 1s);
    // The window over, pairing works again, and the addresses' own counts start afresh.
    EXPECT_FALSE(gate.PausedFor(kStart + 60s));
    EXPECT_EQ(gate.Pair("198.51.100.7", "424242", kStart + 60s).outcome, O::Paired);
    EXPECT_EQ(gate.Pair("198.18.0.0", "0", kStart + 61s).outcome, O::Wrong);
}

TEST_F(WebGateTest, RightCodesAreNotCountedAgainstThePause) {
    for (int i = 0; i < 2 * kWrongCodesPerWindow; ++i)
        ASSERT_EQ(gate.Pair("192.0.2.9", "424242", kStart + i * 1ms).outcome, Gate::Outcome::Paired);
    EXPECT_FALSE(gate.PausedFor(kStart + 1s));
    EXPECT_FALSE(gate.LockedOut("192.0.2.9", kStart + 1s));
}

TEST_F(WebGateTest, ANewCodeForgetsEverySession) {
    const std::string token = gate.Pair("192.0.2.9", "424242", kStart).token;
    ASSERT_TRUE(gate.KnowsSession(token));
    gate.Renew("13572468");
    EXPECT_FALSE(gate.KnowsSession(token));
    EXPECT_EQ(gate.Pair("192.0.2.9", "424242", kStart).outcome, Gate::Outcome::Wrong);
    EXPECT_EQ(gate.Pair("192.0.2.9", "13572468", kStart).outcome, Gate::Outcome::Paired);
}

TEST_F(WebGateTest, EveryGlyphThePageShowsIsServed) {
    for (const std::string_view name : ServedGlyphs()) {
        SCOPED_TRACE(name);
        const Decision d = Ask(Get("/glyph/" + std::string(name) + ".png"));
        EXPECT_EQ(d.kind, Decision::Kind::Glyph);
        EXPECT_EQ(d.name, name);
    }
}

TEST(WebPending, AFewRequestsOnTheirWayPerAddress) {
    PendingByAddress pending;
    for (int i = 0; i < kMaxPendingPerAddress; ++i) EXPECT_TRUE(pending.Take("192.0.2.9"));
    EXPECT_FALSE(pending.Take("192.0.2.9"));
    EXPECT_EQ(pending.Of("192.0.2.9"), kMaxPendingPerAddress);  // a refusal takes nothing
    EXPECT_TRUE(pending.Take("192.0.2.10"));
    pending.Give("192.0.2.9");
    EXPECT_TRUE(pending.Take("192.0.2.9"));
    for (int i = 0; i < 2 * kMaxPendingPerAddress; ++i) pending.Give("192.0.2.10");  // more than it took
    EXPECT_EQ(pending.Of("192.0.2.10"), 0);
    EXPECT_TRUE(pending.Take("192.0.2.10"));
}

TEST(WebCommandBudget, BurstsThenASteadyRate) {
    CommandBudget budget(kStart);
    int taken = 0;
    for (int i = 0; i < 200; ++i) taken += budget.Take(kStart);
    EXPECT_EQ(taken, kCommandBurst);
    taken = 0;
    // One second later: a second's worth, capped at the burst.
    for (int i = 0; i < 200; ++i) taken += budget.Take(kStart + 1s);
    EXPECT_EQ(taken, kCommandBurst);
    // A steady stream at the rate always passes.
    taken = 0;
    const auto step = std::chrono::duration_cast<Clock::duration>(1s) / kCommandsPerSecond;
    for (int i = 1; i <= 1000; ++i) taken += budget.Take(kStart + 2s + i * step);
    EXPECT_EQ(taken, 1000);
}

}  // namespace
}  // namespace lumiroute::web
