// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The web remote's messages: JSON over its WebSocket, in the remote's own words.
//
//   page -> desk   {"id": 7, "command": "colour/3"}
//                  {"id": 8, "command": "pantilt", "value": [40, 200]}
//                  {"id": 9, "command": "scene", "value": 5}
//                  {"id": 10, "command": "view/stage", "value": 1}   (the stage entries
//                  from now on, 0 to stop them: the sessions' own word, no desk command)
//   desk -> page   {"state": {"colour/3": 1, "pantilt": [40, 200], ...}, "full": true}
//                  (the whole state at connect; later only what changed, without "full")
//                  {"reply": 7, "ok": true}
//                  {"reply": 8, "ok": false, "reason": "..."}   (the desk refused it)
//
// A path that shows one value carries it bare, one that shows more (pantilt) a list.
//
// Pairing, by plain HTTP:
//   GET /session, POST /pair   {"paired": true}   or   {"paired": false, "error": "..."}
// The page shows "error" as it comes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/command.h"
#include "remote/web_gate.h"

namespace lumiroute::web {

inline constexpr std::size_t kMaxCommandChars = 64;
inline constexpr std::size_t kMaxArguments = 4;

struct PageMessage {
    std::optional<std::int64_t> id;  // echoed in the reply
    remote::Command command;
    std::string error;  // not empty: the message was no command; `command` is empty
};

PageMessage ParsePageMessage(std::string_view text);

// The reply to a command, with the refusal said in German for the page.
std::string ReplyJson(const std::optional<std::int64_t>& id, const remote::Reply& reply);
// A message that was no command, or one refused before it reached the desk.
std::string ErrorJson(const std::optional<std::int64_t>& id, std::string_view text);
std::string StateJson(const std::vector<remote::Change>& changes, bool full);

// Whether the asker is paired, for /session and a /pair that paired.
std::string PairedJson(bool paired);
// A /pair that did not pair: why, and for how long when it is a lock or a pause.
std::string PairRefusalJson(const Gate::Attempt& attempt);

// Why the desk refused, for an operator reading a phone.
std::string GermanReason(const remote::Reply& reply);

}  // namespace lumiroute::web
