#pragma once

// The two failures that end a running handler at once: a failed range test and a
// failed file step. Both are thrown at the failing check and caught at the one event
// entry, which shows them and lets the program go on.

#include <stdexcept>
#include <string>

namespace lumiroute {

class RangeError : public std::runtime_error {
public:
    RangeError()
        : std::runtime_error(
              "Fehler bei Bereichspr\xC3\xBC"
              "fung") {}
};

class FileError : public std::runtime_error {
public:
    explicit FileError(const std::string& text) : std::runtime_error(text) {}
};

// Range test of a number before its use, e.g. a channel as a buffer index.
inline long long CheckRange(long long value, long long low, long long high) {
    if (value < low || value > high) throw RangeError();
    return value;
}

}  // namespace lumiroute
