// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "beat/beat_device.h"

namespace lumiroute {

// An Ableton Link session as a beat device. Link speaks on the network (UDP multicast
// discovery on every interface that has an address), so it sits in a module of its own,
// loaded only when the operator switches it on: a program that never does opens no
// socket for it and carries none of its code.
//
// The device joins the session with quantum 4 (a bar of four beats) and reports from a
// thread of its own: a Tempo report (the session's tempo, and its beat number at a
// steady_clock time) whenever the tempo or the number of peers changes and about four
// times a second besides, and a Status report whenever the number of peers changes (ok 0
// while there is none: the session then is ours alone). SetTempo may be called from any
// thread and never waits for the network: the device's thread commits it to the session.
// Destroying the device leaves the session and stops its thread.
struct LinkOptions {
    double bpm = 120;  // the tempo while the session has no other peer
};

// The module's one exported C function; its name carries a stamp of the headers both
// sides share (LUMIROUTE_LINK_ENTRY, set by the build), so that a module of another
// build is refused instead of called with another layout. On failure it returns null
// and writes a line into `problem` (`problem_size` bytes, terminated).
using LinkEntry = BeatDevice* (*)(const LinkOptions* options, BeatReportSink sink, void* context, char* problem,
                                  unsigned long problem_size);

inline constexpr const char* kLinkModuleName = "lumiroute-link.so";

// Where the module may be: the installed layout relative to the running binary's own
// file, then beside that binary (the build tree). Never the current folder or a path
// from the environment: whoever can put a file there must not get code into the program.
std::vector<std::string> LinkModuleCandidates();

// Loads the module from the first of `candidates` that exists and starts the device,
// whose reports go to `sink(context, …)` on its thread. Null, with one line in `problem`
// saying why, when there is no module, it cannot load, belongs to another build or
// cannot start. The module stays loaded for the rest of the process.
std::unique_ptr<BeatDevice> StartLinkDevice(const std::vector<std::string>& candidates, const LinkOptions& options,
                                            BeatReportSink sink, void* context, std::string& problem);

}  // namespace lumiroute
