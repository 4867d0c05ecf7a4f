// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// OSC datagrams as a peer builds and reads them, through liblo: for the tests, fuzz
// targets and benchmarks of the OSC remote.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <lo/lo_lowlevel.h>

namespace lumiroute::testing {

// A message: its address and what lo_message_add_* puts into it.
struct OscMsg {
    std::string path;
    std::function<void(lo_message)> add = [](lo_message) {};
};
OscMsg OscInt(std::string path, int v);
OscMsg OscFloat(std::string path, float v);
OscMsg OscString(std::string path, std::string v);

std::vector<std::uint8_t> OscEncode(const OscMsg& msg);
std::vector<std::uint8_t> OscEncodeBundle(const std::vector<OscMsg>& msgs);

// Each message of a datagram (bundles taken apart) as "path args", as oscdump prints
// it: ints bare, floats with "f", strings quoted, T and F. A datagram that is no OSC
// gives the line "?" and makes `ok` false, as does a bundle whose elements do not fill it
// exactly.
void OscReadInto(const std::uint8_t* data, std::size_t size, std::vector<std::string>& out, bool* ok = nullptr);
// Whether OscReadInto reads the datagram whole.
bool OscReadsWhole(const std::uint8_t* data, std::size_t size);

}  // namespace lumiroute::testing
