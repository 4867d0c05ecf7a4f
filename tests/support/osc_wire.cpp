// SPDX-License-Identifier: GPL-3.0-or-later
#include "osc_wire.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

namespace lumiroute::testing {

namespace {

std::vector<std::uint8_t> Bytes(void* data, std::size_t size) {
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    std::free(data);  // NOLINT(cppcoreguidelines-no-malloc): liblo hands out malloc'd memory
    return out;
}

}  // namespace

OscMsg OscInt(std::string path, int v) {
    return {std::move(path), [v](lo_message m) { lo_message_add_int32(m, v); }};
}
OscMsg OscFloat(std::string path, float v) {
    return {std::move(path), [v](lo_message m) { lo_message_add_float(m, v); }};
}
OscMsg OscString(std::string path, std::string v) {
    return {std::move(path), [v = std::move(v)](lo_message m) { lo_message_add_string(m, v.c_str()); }};
}

std::vector<std::uint8_t> OscEncode(const OscMsg& msg) {
    lo_message m = lo_message_new();
    msg.add(m);
    std::size_t size = 0;
    void* data = lo_message_serialise(m, msg.path.c_str(), nullptr, &size);
    lo_message_free(m);
    return Bytes(data, size);
}

std::vector<std::uint8_t> OscEncodeBundle(const std::vector<OscMsg>& msgs) {
    lo_bundle b = lo_bundle_new(LO_TT_IMMEDIATE);
    for (const OscMsg& msg : msgs) {
        lo_message m = lo_message_new();
        msg.add(m);
        lo_bundle_add_message(b, msg.path.c_str(), m);
    }
    std::size_t size = 0;
    void* data = lo_bundle_serialise(b, nullptr, &size);
    lo_bundle_free_recursive(b);
    return Bytes(data, size);
}

void OscReadInto(const std::uint8_t* data, std::size_t size, std::vector<std::string>& out, bool* ok) {
    if (size >= 16 && std::memcmp(data, "#bundle", 8) == 0) {
        std::size_t at = 16;
        while (at + 4 <= size) {
            const std::size_t n = (std::size_t{data[at]} << 24) | (std::size_t{data[at + 1]} << 16) |
                                  (std::size_t{data[at + 2]} << 8) | data[at + 3];
            if (n > size - at - 4) {
                out.emplace_back("?");
                if (ok) *ok = false;
                return;
            }
            OscReadInto(data + at + 4, n, out, ok);
            at += 4 + n;
        }
        if (at != size) {
            out.emplace_back("?");
            if (ok) *ok = false;
        }
        return;
    }
    std::vector<std::uint8_t> copy(data, data + size);
    int result = 0;
    lo_message m = size == 0 ? nullptr : lo_message_deserialise(copy.data(), copy.size(), &result);
    if (m == nullptr) {
        out.emplace_back("?");
        if (ok) *ok = false;
        return;
    }
    std::string line = lo_get_path(copy.data(), static_cast<ssize_t>(copy.size()));
    const char* types = lo_message_get_types(m);
    lo_arg** argv = lo_message_get_argv(m);
    for (int i = 0; i < lo_message_get_argc(m); ++i) {
        std::ostringstream arg;
        // liblo's arguments are aligned to 4 bytes only: copied out, not read in place.
        std::int32_t i32 = 0;
        float f32 = 0;
        switch (types[i]) {
            case 'i': std::memcpy(&i32, static_cast<const void*>(argv[i]), 4), arg << i32; break;
            case 'f': std::memcpy(&f32, static_cast<const void*>(argv[i]), 4), arg << f32 << "f"; break;
            case 's': arg << '"' << reinterpret_cast<const char*>(argv[i]) << '"'; break;
            case 'T': arg << "T"; break;
            case 'F': arg << "F"; break;
            default: arg << "?";
        }
        line += " " + arg.str();
    }
    lo_message_free(m);
    out.push_back(line);
}

bool OscReadsWhole(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    bool ok = true;
    OscReadInto(data, size, lines, &ok);
    return ok;
}

}  // namespace lumiroute::testing
