// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The remote's words: a command is a path of words ("colour", "colour/3", "pan",
// "step/forward") and its typed arguments; a change of the state feed is a path and the
// values it now shows. Both transports speak these: OSC as /lumiroute/<path> with its
// arguments, the web remote as JSON.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace lumiroute::remote {

// One argument or one shown value: OSC's int32, float32, true/false and string.
using Value = std::variant<std::int32_t, float, bool, std::string>;

struct Command {
    std::string path;  // without a leading "/" and without the "lumiroute/" prefix
    std::vector<Value> args;
};

enum class Outcome {
    Done,     // ran through the event entry, as the matching click, drag or bar move
    Ignored,  // a button's release (value 0): nothing to do, and no error either
    Refused,  // nothing ran: see `reason`
    Failed,   // ran, and the window showed its error box (a range error, say)
};

// Why a command was refused; `reason` says it in words for the operator.
enum class Refusal {
    None,
    UnknownCommand,
    WrongArguments,
    OutOfRange,
    Disabled,   // the control is disabled (PLAY while editing, the scene list while playing ...)
    Locked,     // the whole window is locked (a scanner reset runs)
    ModalOpen,  // a box or dialog is open at the desk
};

struct Reply {
    Outcome outcome = Outcome::Done;
    Refusal refusal = Refusal::None;
    std::string reason;
    bool Ok() const { return outcome == Outcome::Done || outcome == Outcome::Ignored; }
};

// One changed path of the state feed, with what it shows now (most paths one value;
// "pantilt" two).
struct Change {
    std::string path;
    std::vector<Value> values;
    bool operator==(const Change&) const = default;
};

}  // namespace lumiroute::remote
