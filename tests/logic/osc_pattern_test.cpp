// SPDX-License-Identifier: GPL-3.0-or-later
// OSC 1.0 address patterns against paths, and the bound on a match's work whatever the
// pattern holds.

#include "remote/osc_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace lumiroute::remote {
namespace {

OscPattern Compiled(const std::string& pattern) {
    std::string problem;
    auto p = OscPattern::Compile(pattern, problem);
    EXPECT_TRUE(p) << pattern << ": " << problem;
    return p ? *p : *OscPattern::Compile("", problem);
}

TEST(OscPattern, MatchesAsOscDefines) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        {"colour", "colour", true},
        {"colour", "colours", false},
        {"colour", "colou", false},
        {"", "", true},
        // ? is one character, never the part's end.
        {"colou?", "colour", true},
        {"colou?", "colou", false},
        {"gobo?4", "gobo/4", false},
        // * is any run within one part, the empty one too.
        {"*", "colour", true},
        {"*", "", true},
        {"*", "colour/1", false},
        {"colour/*", "colour/1", true},
        {"colour/*", "colour/", true},
        {"colour*", "colour/1", false},
        {"*/*", "colour/1", true},
        {"*/*", "colour", false},
        {"c*r", "colour", true},
        {"c*r", "colours", false},
        {"*o*o*", "colour", true},
        {"**r", "colour", true},
        {"*/speed", "rotation/left/speed", false},
        {"*/*/speed", "rotation/left/speed", true},
        // [] sets: lists, ranges, negation, and '-' first or last for itself.
        {"effect/[2-3]", "effect/2", true},
        {"effect/[2-3]", "effect/4", false},
        {"effect/[135]", "effect/3", true},
        {"effect/[135]", "effect/2", false},
        {"effect/[!2]", "effect/1", true},
        {"effect/[!2]", "effect/2", false},
        {"effect/[!2]", "effect//", false},
        {"a[-b]", "a-", true},
        {"a[b-]", "a-", true},
        {"a[b-]", "ac", false},
        {"a[!-]", "a-", false},
        {"[a-cx]", "x", true},
        {"[a-cx]", "d", false},
        {"[*]", "*", true},
        {"[*]", "a", false},
        {"[!a]b", "/b", false},
        // {} alternatives, the empty one among them.
        {"colour/{1,8}", "colour/8", true},
        {"colour/{1,8}", "colour/2", false},
        {"{pan,tilt}", "tilt", true},
        {"{pan,tilt}", "pantilt", false},
        {"pan{,tilt}", "pan", true},
        {"pan{,tilt}", "pantilt", true},
        {"{pan,pantilt}", "pantilt", true},
        {"{pan}tilt", "pantilt", true},
        {"scene/{1,2}{0,}", "scene/10", true},
        {"scene/{1,2}{0,}", "scene/2", true},
        {"scene/{1,2}{0,}", "scene/3", false},
        {"{colour,gobo}/[1-3]*", "gobo/2", true},
        {"{colour,gobo}/[1-3]*", "halfcolour/2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
        EXPECT_EQ(Compiled(c.pattern).Matches(c.path), c.matches);
    }
}

TEST(OscPattern, WhatIsNoPatternIsRefusedWithItsReason) {
    const char* const refused[] = {
        "colour/[1-3",   // unclosed
        "colour/{1,3",   // unclosed
        "colour/[]",     // empty
        "colour/[!]",    // empty
        "colour/]",      // no opening
        "colour/1}",     // no opening
        "{colour/1,2}",  // a / inside a group
        "[a/]",          // the same
        "{a,{b,c}}",     // nested
        "{a*,b}",        // a wildcard inside alternatives
        "[[]",           // a group inside a set
    };
    for (const char* pattern : refused) {
        SCOPED_TRACE(pattern);
        std::string problem;
        EXPECT_FALSE(OscPattern::Compile(pattern, problem));
        EXPECT_FALSE(problem.empty());
    }
}

TEST(OscPattern, CountsItsGroups) {
    EXPECT_EQ(Compiled("colour").Groups(), 0);
    EXPECT_EQ(Compiled("*/[1-3]{a,b}?").Groups(), 3);
    EXPECT_EQ(Compiled("**").Groups(), 2);  // each star counts, though they share a state
}

TEST(OscPattern, AMatchTakesAtMostPatternTimesPathStepsWhateverThePatternHolds) {
    std::string alternatives;  // backtracking tries 21^6 ways per path
    for (int group = 0; group < 6; ++group) alternatives += "{" + std::string(20, ',') + "}";
    std::string stars;
    for (int i = 0; i < 60; ++i) stars += "*a";
    const std::string long_set = "[" + std::string(250, 'b') + "a-z]";
    std::string sets;
    for (int i = 0; i < 30; ++i) sets += "[!b]*";
    struct Case {
        std::string pattern;
        std::string path;
        bool matches;
    };
    const Case cases[] = {
        {alternatives + "#", "steptime/seconds/up", false},
        {alternatives + "scene/1", "scene/1", true},
        {alternatives + "*" + alternatives + "x", std::string(200, 'y'), false},
        {stars + "b", std::string(200, 'a'), false},
        {stars, std::string(200, 'a'), true},
        {long_set + long_set, "az", true},
        {sets, std::string(100, 'a'), true},
        {sets + "b", std::string(100, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const OscPattern p = Compiled(c.pattern);
        std::size_t steps = 0;
        EXPECT_EQ(p.Matches(c.path, steps), c.matches);
        // Each character of the path visits each state and each of its ways on at most once.
        EXPECT_LE(steps, 3 * (c.pattern.size() + 1) * (c.path.size() + 1));
    }
}

}  // namespace
}  // namespace lumiroute::remote
