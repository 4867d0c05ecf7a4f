// SPDX-License-Identifier: GPL-3.0-or-later
// The remote's words: what a client may send is what it is told about, in the same words,
// the feed's "/enabled" says what the core would refuse and follows the desk by its
// changes alone, and the phone page sends only
// words the core takes.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "remote/vocabulary.h"
#include "remote_rig.h"

namespace lumiroute::testing {
namespace {

using remote::Change;
using remote::Value;
using Outcome = remote::Outcome;
using Refusal = remote::Refusal;

std::set<std::string> CommandPaths(RemoteRig& r) {
    const auto paths = r.core.Paths();
    return {paths.begin(), paths.end()};
}

std::set<std::string> FeedPaths(RemoteRig& r) {
    const auto paths = r.core.Feed().Paths();
    return {paths.begin(), paths.end()};
}

std::vector<Value> Shown(RemoteRig& r, const std::string& path) {
    for (const Change& c : r.core.Feed().Snapshot())
        if (c.path == path) return c.values;
    ADD_FAILURE() << "the feed has no " << path;
    return {};
}

TEST(Vocabulary, EveryCommandIsReportedAndEveryReportIsACommandOrFeedOnly) {
    RemoteRig r;
    const std::set<std::string> commands = CommandPaths(r);
    const std::set<std::string> feed = FeedPaths(r);
    for (const std::string& path : commands) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(feed.count(path)) << "sent but never reported";
        EXPECT_TRUE(feed.count(path + "/enabled"));
        EXPECT_FALSE(remote::FeedOnlyPath(path));
        // A level's range is told as the core takes it.
        if (const auto range = r.core.LevelRange(path)) {
            EXPECT_EQ(Shown(r, path + "/range"), (std::vector<Value>{range->first, range->second}));
        }
    }
    for (const std::string& path : feed)
        EXPECT_TRUE(remote::FeedOnlyPath(path) || commands.count(path)) << path << " is reported but not taken";
    EXPECT_EQ(Shown(r, "scenes"), std::vector<Value>{20});
    // What the drift had left out.
    for (const char* path : {"rotation/1", "rotation/3", "shutter/1", "shutter/3", "shutter/flash"})
        EXPECT_TRUE(feed.count(path)) << path;
    // The rig: a toggle for each slot, and what the rig file says for each follower.
    for (int k = 1; k <= kSlots; ++k) EXPECT_TRUE(commands.count("slot/" + std::to_string(k))) << k;
    for (int k = 2; k <= kSlots; ++k) EXPECT_TRUE(feed.count("slot/" + std::to_string(k) + "/mount")) << k;
    EXPECT_TRUE(feed.count("rig/follow"));
    // The beat clock: its commands, and the lamp and confidence that are only told.
    for (const char* path : {"tap", "bpm", "bpm/double", "bpm/half", "resync", "beat", "beat/source"})
        EXPECT_TRUE(commands.count(path)) << path;
    for (const char* path : {"beat/count", "beat/confidence"}) {
        EXPECT_TRUE(feed.count(path) && remote::FeedOnlyPath(path)) << path;
        EXPECT_FALSE(commands.count(path)) << path;
    }
}

// Each word a named group reports is one its command takes, and taking it does what the
// click that made the feed say so did.
TEST(Vocabulary, TheWordsAGroupReportsAreTheWordsItTakes) {
    for (const remote::Word& word : remote::Vocabulary()) {
        if (word.names.empty()) continue;
        for (std::size_t k = 0; k < word.controls.size(); ++k) {
            const std::string& button = word.controls[k];
            SCOPED_TRACE(word.path + " after a click on " + button);
            RemoteRig by_desk;
            by_desk.Click(button);
            const std::vector<Value> reported = Shown(by_desk, word.path);
            ASSERT_EQ(reported.size(), 1U);
            const auto* said = std::get_if<std::string>(&reported[0]);
            ASSERT_NE(said, nullptr);
            EXPECT_NE(std::find(word.names.begin(), word.names.end(), *said), word.names.end());
            // 1x Flash stays up: the feed names the button it leaves down instead.
            if (*said != word.names[k]) continue;
            RemoteRig by_remote;
            const auto reply = by_remote.Run(word.path, {*said});
            EXPECT_EQ(reply.outcome, Outcome::Done) << reply.reason;
            EXPECT_EQ(by_remote.core.Feed().Snapshot(), by_desk.core.Feed().Snapshot());
        }
    }
}

// A command takes its arguments before it is checked against the window; find ones it
// takes (a press, a level or index, two levels).
remote::Reply Try(RemoteRig& r, const std::string& path) {
    remote::Reply reply;
    for (const std::vector<Value>& args : {std::vector<Value>{}, {1.0F}, {1.0F, 1.0F}}) {
        reply = r.Run(path, args);
        if (reply.refusal != Refusal::WrongArguments) break;
    }
    return reply;
}

TEST(Vocabulary, EnabledSaysWhetherTheCoreTakesTheCommandNow) {
    const std::vector<std::pair<const char*, std::function<void(RemoteRig&)>>> states = {
        {"idle", [](RemoteRig&) {}},
        {"editing at step 2", [](RemoteRig& r) { r.Click("BtnEdit"), r.Click("BtnStepVor"); }},
        {"playing",
         [](RemoteRig& r) { r.Click("BtnEdit"), r.Click("BtnStepVor"), r.Click("BtnEnd"), r.Click("BtnPlay"); }},
        {"resetting", [](RemoteRig& r) { r.Click("ResetBut"); }},
    };
    for (const auto& [name, make] : states) {
        RemoteRig r;
        // A client's view, kept from the changes alone: a container that switches must
        // reach the entries of everything in it.
        std::map<std::string, std::vector<Value>> view;
        for (const Change& c : r.core.Feed().Snapshot()) view[c.path] = c.values;
        r.core.Feed().Listen([&view](const Change& c) { view[c.path] = c.values; });
        make(r);
        for (const Change& c : r.core.Feed().Snapshot()) EXPECT_EQ(view[c.path], c.values) << name << ": " << c.path;
        int on = 0, off = 0;
        for (const std::string& path : r.core.Paths()) {
            SCOPED_TRACE(std::string(name) + ": " + path);
            const std::vector<Value> enabled = Shown(r, path + "/enabled");
            ASSERT_EQ(enabled.size(), 1U);
            if (enabled[0] == Value{false}) {
                ++off;
                const auto reply = Try(r, path);
                EXPECT_EQ(reply.outcome, Outcome::Refused);
                EXPECT_TRUE(reply.refusal == Refusal::Disabled || reply.refusal == Refusal::Locked) << reply.reason;
            } else {
                ++on;
                RemoteRig fresh;  // taking it changes the state the next path is tried in
                make(fresh);
                const auto reply = Try(fresh, path);
                EXPECT_NE(reply.refusal, Refusal::Disabled) << reply.reason;
                EXPECT_NE(reply.refusal, Refusal::Locked) << reply.reason;
                EXPECT_NE(reply.refusal, Refusal::WrongArguments) << reply.reason;
            }
        }
        SCOPED_TRACE(name);
        if (std::string(name) == "resetting") {
            EXPECT_EQ(on, 0);
        } else {
            EXPECT_GT(on * off, 0);  // some of each, or the state was not what it says
        }
    }
}

// ---- the phone page ----

std::string ReadWebFile(const std::string& name) {
    std::ifstream in(std::string(LUMIROUTE_WEB_DIR) + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::smatch> All(const std::string& text, const std::regex& pattern) {
    return {std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()};
}

// Every control of the page names a command the core takes (with its data-value, where
// it has one), and one the feed tells it whether it takes.
TEST(Vocabulary, ThePageSendsOnlyWordsTheCoreTakes) {
    RemoteRig r;
    const std::set<std::string> commands = CommandPaths(r);
    const std::set<std::string> feed = FeedPaths(r);
    const std::string page = ReadWebFile("index.html");
    const std::regex tag(R"re(<[a-z]+\b[^>]*\bdata-command="([^"]*)"[^>]*>)re");
    const std::regex value(R"re(\bdata-value="([^"]*)")re");
    const std::regex range(R"re(\btype="range")re");
    int seen = 0;
    for (const std::smatch& m : All(page, tag)) {
        const std::string element = m.str(0);
        const std::string path = m.str(1);
        SCOPED_TRACE(element);
        ++seen;
        EXPECT_TRUE(commands.count(path)) << path << " is no command";
        EXPECT_TRUE(feed.count(path + "/enabled"));
        if (std::regex_search(element, range)) {
            EXPECT_TRUE(feed.count(path + "/range"));
        }
        std::smatch v;
        if (std::regex_search(element, v, value)) {
            RemoteRig fresh;
            const auto reply = fresh.Run(path, {v.str(1)});
            EXPECT_NE(reply.refusal, Refusal::WrongArguments) << reply.reason;
            EXPECT_NE(reply.refusal, Refusal::OutOfRange) << reply.reason;
        }
    }
    EXPECT_GT(seen, 40) << "index.html not read, or its controls not found";
    // The beat row: TAP, x2, /2, resync and the toggle, the tempo and the lamp.
    for (const char* path : {"tap", "bpm/double", "bpm/half", "resync", "beat"})
        EXPECT_NE(page.find(std::string("data-command=\"") + path + "\""), std::string::npos) << path;
    EXPECT_NE(page.find("data-state=\"bpm\""), std::string::npos);
    EXPECT_NE(page.find("id=\"beat-lamp\""), std::string::npos);

    // And the words the script sends by itself.
    const std::string script = ReadWebFile("app.js");
    int sent = 0;
    for (const std::smatch& m : All(script, std::regex(R"re(\bsend\("([^"]+)")re"))) {
        ++sent;
        EXPECT_TRUE(commands.count(m.str(1))) << m.str(1) << " is no command";
    }
    EXPECT_GT(sent, 0) << "app.js not read";
}

}  // namespace
}  // namespace lumiroute::testing
