// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumiroute {

// Text from a setting or the system as it may appear inside a one-line message:
// control characters become '?', so it cannot break the line, and anything past
// `limit` characters becomes "...", so a pasted blob cannot flood the terminal.
std::string ShortForMessage(std::string_view text, std::size_t limit = 80);

// The system's text for an errno value, as std::strerror gives it. Safe on any thread:
// the lookup and pacing threads report failures while the window's thread may too,
// and std::strerror may hand them all one shared buffer.
std::string ErrorText(int error);

}  // namespace lumiroute
