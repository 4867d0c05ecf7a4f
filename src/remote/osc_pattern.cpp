// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/osc_pattern.h"

#include <algorithm>

namespace lumiroute::remote {

namespace {

// What `?`, `*` and a negated set may stand for: anything within one part.
std::bitset<256> WithinPart() {
    std::bitset<256> all;
    all.set();
    all.reset('/');
    all.reset(0);
    return all;
}

std::bitset<256> Only(char c) {
    std::bitset<256> one;
    one.set(static_cast<unsigned char>(c));
    return one;
}

}  // namespace

bool IsOscPattern(std::string_view address) { return address.find_first_of("*?[]{}") != std::string_view::npos; }

std::optional<OscPattern> OscPattern::Compile(std::string_view pattern, std::string& problem) {
    OscPattern p;
    auto& states = p.states_;
    auto one = [&](std::bitset<256> takes) {
        State s;
        s.takes = takes;
        s.next = static_cast<int>(states.size()) + 1;
        states.push_back(std::move(s));
    };
    std::size_t i = 0;
    // What stands between the group's opening at i and its `close`, the group then passed
    // over; nothing when it is unclosed or holds one of `refused`.
    auto group = [&](char close, std::string_view refused) -> std::optional<std::string_view> {
        const std::size_t end = pattern.find(close, i + 1);
        if (end == std::string_view::npos) {
            problem = std::string("unclosed ") + pattern[i] + " in the pattern";
            return std::nullopt;
        }
        const std::string_view inside = pattern.substr(i + 1, end - i - 1);
        if (inside.find_first_of(refused) != std::string_view::npos) {
            problem = std::string("a / or a group inside ") + pattern[i] + close + " in the pattern";
            return std::nullopt;
        }
        i = end;
        return inside;
    };
    for (; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '?') {
            one(WithinPart());
        } else if (c == '*') {
            ++p.groups_;
            // "**" takes what "*" takes: one state for the run.
            if (!states.empty() && states.back().kind == State::Kind::Star) continue;
            one(WithinPart());
            states.back().kind = State::Kind::Star;
        } else if (c == '[') {
            ++p.groups_;
            const auto inside = group(']', "/[{}");
            if (!inside) return std::nullopt;
            std::string_view set = *inside;
            const bool negated = !set.empty() && set.front() == '!';
            if (negated) set.remove_prefix(1);
            if (set.empty()) {
                problem = "empty [] in the pattern";
                return std::nullopt;
            }
            std::bitset<256> takes;
            for (std::size_t k = 0; k < set.size(); ++k) {
                const auto from = static_cast<unsigned char>(set[k]);
                // A '-' between two characters spans them; first or last it stands for itself.
                if (k + 2 < set.size() && set[k + 1] == '-') {
                    const auto to = static_cast<unsigned char>(set[k + 2]);
                    const unsigned lo = std::min(from, to), hi = std::max(from, to);
                    for (unsigned ch = lo; ch <= hi; ++ch) takes.set(ch);
                    k += 2;
                } else {
                    takes.set(from);
                }
            }
            if (negated) takes.flip();
            one(takes & WithinPart());
        } else if (c == '{') {
            ++p.groups_;
            const auto inside = group('}', "/*?[]{");
            if (!inside) return std::nullopt;
            const std::string_view list = *inside;
            const auto split = static_cast<int>(states.size());
            states.emplace_back().kind = State::Kind::Split;
            // Each alternative's characters in a row; all of them, and every empty
            // alternative, lead to the state after the group, known once all are laid.
            std::vector<int> ends;
            std::size_t begin = 0;
            while (true) {
                const std::size_t comma = std::min(list.find(',', begin), list.size());
                const std::string_view alternative = list.substr(begin, comma - begin);
                if (alternative.empty()) {
                    states[split].options.push_back(-1);
                } else {
                    states[split].options.push_back(static_cast<int>(states.size()));
                    for (const char a : alternative) one(Only(a));
                    ends.push_back(static_cast<int>(states.size()) - 1);
                }
                if (comma == list.size()) break;
                begin = comma + 1;
            }
            const auto after = static_cast<int>(states.size());
            for (int& option : states[split].options)
                if (option < 0) option = after;
            for (const int end : ends) states[end].next = after;
        } else if (c == ']' || c == '}') {
            problem = std::string("a ") + c + " without its opening in the pattern";
            return std::nullopt;
        } else {
            one(Only(c));
        }
    }
    states.emplace_back().kind = State::Kind::Done;
    return p;
}

void OscPattern::Close(int first, std::vector<char>& in, std::vector<int>& set, std::size_t& steps) const {
    // The state and every state it leads to without a character: iterative, since a row
    // of empty alternatives leads from one group to the next.
    std::vector<int> todo{first};
    while (!todo.empty()) {
        const int s = todo.back();
        todo.pop_back();
        ++steps;
        if (in[s]) continue;
        in[s] = 1;
        const State& state = states_[s];
        switch (state.kind) {
            case State::Kind::Split:
                for (const int o : state.options) todo.push_back(o);
                break;
            case State::Kind::Star:
                set.push_back(s);
                todo.push_back(state.next);
                break;
            case State::Kind::One:
            case State::Kind::Done: set.push_back(s); break;
        }
    }
}

bool OscPattern::Matches(std::string_view path) const {
    std::size_t steps = 0;
    return Matches(path, steps);
}

bool OscPattern::Matches(std::string_view path, std::size_t& steps) const {
    std::vector<char> in(states_.size(), 0);
    std::vector<int> set, next;
    Close(0, in, set, steps);
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        std::fill(in.begin(), in.end(), 0);
        next.clear();
        for (const int s : set) {
            const State& state = states_[s];
            if (state.kind == State::Kind::One && state.takes[c])
                Close(state.next, in, next, steps);
            else if (state.kind == State::Kind::Star && state.takes[c])
                Close(s, in, next, steps);
        }
        set.swap(next);
        if (set.empty()) return false;
    }
    for (const int s : set)
        if (states_[s].kind == State::Kind::Done) return true;
    return false;
}

}  // namespace lumiroute::remote
