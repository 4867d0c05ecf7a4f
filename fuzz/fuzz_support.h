// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fuzz targets share: a fault is reported by aborting, which libFuzzer keeps
// the input of; an expected refusal (a range error, a file that is no show) returns.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "recording_dmx.h"

namespace lumiroute::fuzzing {

[[noreturn]] inline void Fault(const std::string& what) {
    std::fprintf(stderr, "FAULT: %s\n", what.c_str());
    std::abort();
}

// Runs one input's story. The event entry lets only the program's own errors end an
// event quietly; anything else that leaves it is a fault.
template <typename Story>
void Guarded(Story&& story) {
    try {
        story();
    } catch (const std::exception& e) {
        Fault(std::string("an exception escaped the event entry: ") + e.what());
    } catch (...) {
        Fault("an exception of no std type escaped the event entry");
    }
}

// No call on the wire may name a channel or value the interface does not take.
inline void CheckWire(const testing::RecordingDmx& dmx) {
    for (const auto& call : dmx.calls)
        if (call.op == testing::RecordingDmx::Op::Set && (call.a < 1 || call.a > 480 || call.b < 0 || call.b > 255))
            Fault("DmxSetChannel(" + std::to_string(call.a) + ", " + std::to_string(call.b) + ")");
}

// A folder of this process for the files an input goes through, under $TMPDIR (which
// scripts/fuzz puts in memory, since a save syncs its file) or /tmp; removed at a
// normal exit, and with $TMPDIR by scripts/fuzz after a fault.
inline const std::string& ScratchFolder() {
    static const struct Folder {
        std::string path;
        Folder() {
            const char* tmp = std::getenv("TMPDIR");
            path = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/lumiroute-fuzz-XXXXXX";
            if (!mkdtemp(path.data())) Fault("cannot make a scratch folder");
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

}  // namespace lumiroute::fuzzing
