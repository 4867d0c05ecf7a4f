// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "beat/beat_device.h"

namespace lumiroute {

// The music heard through an input of the desktop's sound server, analysed for its
// beats. The sound server's client library and aubio live in a module of their own
// (lumiroute-audio.so), loaded only when "audio" is chosen, so that a program that
// never listens pays neither their memory nor their start-up.
struct AudioOptions {
    std::string input;  // a source of the sound server; empty: its default source
    // The operator's range; the device reports aubio's tempo as it is, and the rules
    // above it (beat_sources.h) fold it into this range.
    double min_bpm = 70, max_bpm = 180;
};

// The module's one export, named with a stamp of the headers both sides compile
// (LUMIROUTE_AUDIO_ENTRY, set by the build): a module of another build is refused
// instead of called with another layout. Returns nullptr only when it cannot start a
// thread; a missing sound server or input is the device's own Status report.
using AudioEntry = BeatDevice* (*)(const AudioOptions* options, BeatReportSink sink, void* context);

inline constexpr const char* kAudioModuleName = "lumiroute-audio.so";

// Where the module may be: the installed layout relative to the running binary's own
// file, then beside that binary (the build tree). Never the current folder or a path
// from the environment: whoever can put a file there must not get code into the
// program.
std::vector<std::string> AudioModuleCandidates();

// Loads the module from the first of `candidates` that exists and starts its device,
// which reports on a thread of its own through `sink` until it is destroyed. nullptr,
// with one line in `problem`, when the module or its libraries are missing or belong to
// another build. The module stays loaded for the rest of the process.
std::unique_ptr<BeatDevice> StartAudioDevice(const std::vector<std::string>& candidates, const AudioOptions& options,
                                             BeatReportSink sink, void* context, std::string& problem);

}  // namespace lumiroute
