// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <sstream>
#include <string>

namespace lumiroute::testing {

// How many lines a component has written to the stream it was given for its messages.
inline int Lines(const std::ostringstream& s) {
    const std::string text = s.str();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace lumiroute::testing
