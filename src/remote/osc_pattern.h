// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// OSC 1.0 address patterns, matched part by part: `?` any one character, `*` any run of
// characters, `[abc]`, `[a-z]` and `[!a]` one character of (or not of) a set, and
// `{foo,bar}` one of the strings; none of them spans a `/`. The pattern is compiled
// once into a small automaton and a path is matched by carrying the set of its states
// along the path, so a match costs at most (pattern states x path length) steps
// whatever the pattern holds: no input can make it backtrack.

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumiroute::remote {

// Whether an address holds any of the pattern characters.
bool IsOscPattern(std::string_view address);

class OscPattern {
public:
    // The pattern, or nothing with the reason when it is not one (an unclosed `[` or
    // `{`, a `/` or a nested group inside one, an empty `[]`).
    static std::optional<OscPattern> Compile(std::string_view pattern, std::string& problem);

    bool Matches(std::string_view path) const;
    // The same, counting the steps taken (states visited), for the bound's tests.
    bool Matches(std::string_view path, std::size_t& steps) const;

    // `*`, `[...]` and `{...}` in the pattern.
    int Groups() const { return groups_; }
    std::size_t States() const { return states_.size(); }

private:
    struct State {
        enum class Kind { One, Star, Split, Done } kind = Kind::One;
        std::bitset<256> takes;    // One, Star: the characters it consumes
        int next = -1;             // One: after the character; Star: on leaving
        std::vector<int> options;  // Split: where each alternative begins
    };
    void Close(int state, std::vector<char>& in, std::vector<int>& set, std::size_t& steps) const;

    std::vector<State> states_;
    int groups_ = 0;
};

}  // namespace lumiroute::remote
