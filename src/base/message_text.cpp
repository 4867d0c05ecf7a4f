// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/message_text.h"

#include <string.h>  // NOLINT(modernize-deprecated-headers): strerror_r is POSIX, declared here, not in <cstring>

namespace lumiroute {

namespace {

// strerror_r comes in two forms: the GNU one returns the text (in the buffer or not),
// the POSIX one fills the buffer and returns 0. Which one <string.h> declares depends
// on the feature macros, so take either.
[[maybe_unused]] const char* StrerrorResult(const char* text, const char*) { return text; }
[[maybe_unused]] const char* StrerrorResult(int rc, const char* buffer) { return rc == 0 ? buffer : nullptr; }

}  // namespace

std::string ShortForMessage(std::string_view text, std::size_t limit) {
    const bool cut = text.size() > limit;
    if (cut) {
        // Back off to the start of a UTF-8 character rather than leave half of one.
        std::size_t end = limit;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    std::string out;
    out.reserve(text.size() + 3);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    if (cut) out += "...";
    return out;
}

std::string ErrorText(int error) {
    char buffer[256] = {};
    const char* text = StrerrorResult(strerror_r(error, buffer, sizeof buffer), buffer);
    return text && *text ? text : "Unknown error " + std::to_string(error);
}

}  // namespace lumiroute
