// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two failures that end a running handler at once: a failed range test and a
// failed file step. Both are thrown at the failing check and caught, as an EventError,
// at the one event entry, which shows them and lets the program go on.

#include <stdexcept>
#include <string>

namespace lumiroute {

// A failure that ends the running event and is shown in the error box with its text.
class EventError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RangeError : public EventError {
public:
    RangeError()
        : EventError(
              "Fehler bei Bereichspr\xC3\xBC"
              "fung") {}
};

class FileError : public EventError {
public:
    explicit FileError(const std::string& text) : EventError(text) {}
};

// Range test of a number before its use, e.g. a channel as a buffer index.
inline long long CheckRange(long long value, long long low, long long high) {
    if (value < low || value > high) throw RangeError();
    return value;
}

}  // namespace lumiroute
