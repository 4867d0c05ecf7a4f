// SPDX-License-Identifier: GPL-3.0-or-later
// The web remote's JSON: what a page may send becomes a command of the remote's
// vocabulary or a plain refusal, and what the desk answers and reports reads back as
// the page expects it, run against the real remote core.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "remote/web_json.h"
#include "remote_rig.h"

namespace lumiroute::web {
namespace {

using remote::Value;

TEST(WebJson, PageMessagesBecomeCommandsOrPlainRefusals) {
    struct Row {
        const char* text;
        const char* path;  // "" when refused
        std::vector<Value> args;
        const char* error;
    };
    const std::vector<Row> rows = {
        {R"({"id":1,"command":"colour/3"})", "colour/3", {}, ""},
        {R"({"command":"pantilt","value":[40,200]})", "pantilt", {40, 200}, ""},
        {R"({"command":"pan","value":0.5})", "pan", {0.5f}, ""},
        {R"({"command":"strobe","value":true})", "strobe", {true}, ""},
        {R"({"command":"shutter","value":"open"})", "shutter", {std::string("open")}, ""},
        {R"({"command":"scene","value":-3})", "scene", {-3}, ""},
        {R"({"command":"scene","value":2147483647})", "scene", {2147483647}, ""},
        {R"({"command":"scene","value":2147483648})", "", {}, "Falscher Wert."},
        {R"({"command":"scene","value":-2147483649})", "", {}, "Falscher Wert."},
        {R"({"command":"pan","value":1e300})", "", {}, "Falscher Wert."},
        {R"({"command":"pantilt","value":[1,[2]]})", "", {}, "Falscher Wert."},
        {R"({"command":"pantilt","value":[1,2,3,4,5]})", "", {}, "Zu viele Werte."},
        {R"({"command":"pan","value":{"x":1}})", "", {}, "Falscher Wert."},
        {R"({"command":""})", "", {}, "Kein Befehl."},
        {R"({"command":7})", "", {}, "Kein Befehl."},
        {R"({"id":"x","command":"play"})", "", {}, "Falsche Nummer der Nachricht."},
        {R"({"id":1.5,"command":"play"})", "", {}, "Falsche Nummer der Nachricht."},
        {R"(["play"])", "", {}, "Keine Nachricht der Seite."},
        {R"({"command":"play")", "", {}, "Keine Nachricht der Seite."},
        {"", "", {}, "Keine Nachricht der Seite."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const PageMessage m = ParsePageMessage(row.text);
        EXPECT_EQ(m.command.path, row.path);
        EXPECT_EQ(m.command.args, row.args);
        EXPECT_EQ(m.error, row.error);
    }
    EXPECT_EQ(ParsePageMessage(R"({"id":42,"command":"play"})").id, 42);
    EXPECT_FALSE(ParsePageMessage(R"({"command":"play"})").id.has_value());
    // Deep nesting is refused, not recursed into.
    EXPECT_EQ(ParsePageMessage(std::string(900, '[') + std::string(900, ']')).error, "Keine Nachricht der Seite.");
}

// The page's message through the core, and the reply the page gets.
struct Rig : testing::RemoteRig {
    nlohmann::json Send(const std::string& text) {
        const PageMessage m = ParsePageMessage(text);
        if (!m.error.empty()) return nlohmann::json::parse(ErrorJson(m.id, m.error));
        return nlohmann::json::parse(ReplyJson(m.id, core.Run(m.command)));
    }
};

TEST(WebJson, PairingAnswersSayWhyInWordsThePageShowsAsTheyCome) {
    using O = Gate::Outcome;
    EXPECT_EQ(nlohmann::json::parse(PairedJson(true)), nlohmann::json::parse(R"({"paired":true})"));
    EXPECT_EQ(nlohmann::json::parse(PairedJson(false)), nlohmann::json::parse(R"({"paired":false})"));
    struct Row {
        O outcome;
        int seconds;
        const char* error;
    };
    const std::vector<Row> rows = {
        {O::Wrong, 0, "Falscher Code."},
        {O::LockedOut, 42, "Zu viele falsche Codes: gesperrt für 42 s."},
        {O::Paused, 17, "Kopplung angehalten: zu viele falsche Codes. Wieder möglich in 17 s."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        Gate::Attempt attempt;
        attempt.outcome = row.outcome;
        attempt.retry_after = std::chrono::seconds(row.seconds);
        const nlohmann::json j = nlohmann::json::parse(PairRefusalJson(attempt));
        EXPECT_EQ(j["paired"], false);
        EXPECT_EQ(j["error"], row.error);
    }
}

TEST(WebJson, CommandsReachTheDeskAndRefusalsReadPlainly) {
    Rig rig;
    EXPECT_EQ(rig.Send(R"({"id":1,"command":"colour/3"})"), nlohmann::json::parse(R"({"reply":1,"ok":true})"));
    EXPECT_EQ(rig.dmx.SentOn(5).back(), 36);
    EXPECT_EQ(rig.Send(R"({"id":2,"command":"pantilt","value":[40,200]})")["ok"], true);
    EXPECT_EQ(rig.dmx.SentOn(1).back(), 40);
    EXPECT_EQ(rig.dmx.SentOn(2).back(), 200);

    struct Row {
        const char* text;
        const char* reason;
    };
    const std::vector<Row> refused = {
        {R"({"id":3,"command":"play"})", "Am Pult gerade gesperrt"},  // no scene of two steps yet
        {R"({"id":3,"command":"open"})", "Unbekannter Befehl."},
        {R"({"id":3,"command":"colour","value":9})", "Falscher Wert"},
        {R"({"id":3,"command":"quit"})", "Unbekannter Befehl."},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.text);
        const nlohmann::json reply = rig.Send(row.text);
        EXPECT_EQ(reply["reply"], 3);
        EXPECT_EQ(reply["ok"], false);
        EXPECT_EQ(reply["reason"].get<std::string>().rfind(row.reason, 0), 0u) << reply.dump();
    }
    {
        remote::DeskModal::Scope box(rig.modal);
        const nlohmann::json reply = rig.Send(R"({"id":4,"command":"colour/1"})");
        EXPECT_EQ(reply["reason"], "Am Pult ist ein Fenster offen.");
    }
    EXPECT_EQ(rig.dmx.SentOn(5).back(), 36);  // nothing ran behind the box
    EXPECT_EQ(rig.Send(R"({"id":5,"command":"pan","value":[[1]]})")["reason"], "Falscher Wert.");
}

TEST(WebJson, StateIsOneObjectOfPaths) {
    Rig rig;
    const nlohmann::json full = nlohmann::json::parse(StateJson(rig.core.Feed().Snapshot(), true));
    EXPECT_EQ(full["full"], true);
    const nlohmann::json& state = full["state"];
    EXPECT_EQ(state["pantilt"], nlohmann::json::parse("[128,128]"));
    EXPECT_EQ(state["colour/1"], 1);
    EXPECT_EQ(state["scene"], 1);
    EXPECT_EQ(state["play/enabled"], false);
    EXPECT_EQ(state["steptime"], "01:00");
    EXPECT_EQ(state.size(), rig.core.Feed().Snapshot().size());

    std::vector<remote::Change> changes;
    const int key = rig.core.Feed().Listen([&](const remote::Change& c) { changes.push_back(c); });
    rig.Send(R"({"command":"colour/3"})");
    rig.core.Feed().Unlisten(key);
    const nlohmann::json update = nlohmann::json::parse(StateJson(changes, false));
    EXPECT_FALSE(update.contains("full"));
    EXPECT_EQ(update["state"]["colour/3"], 1);
    EXPECT_EQ(update["state"]["colour/1"], 0);
    EXPECT_EQ(update["state"]["value/colour"], 36);
}

}  // namespace
}  // namespace lumiroute::web
