#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumiroute {

// Text from a setting or the system as it may appear inside a one-line message:
// control characters become '?', so it cannot break the line, and anything past
// `limit` characters becomes "...", so a pasted blob cannot flood the terminal.
std::string ShortForMessage(std::string_view text, std::size_t limit = 80);

}  // namespace lumiroute
