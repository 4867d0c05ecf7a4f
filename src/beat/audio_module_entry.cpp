// SPDX-License-Identifier: GPL-3.0-or-later
// The one symbol the audio module exports (see beat/audio_module.h); the sound server's
// client library, aubio and the analysis stay hidden inside.
#include <exception>
#include <type_traits>

#include "beat/audio_capture.h"
#include "beat/audio_module.h"

extern "C" __attribute__((visibility("default"))) lumiroute::BeatDevice* LUMIROUTE_AUDIO_ENTRY(
    const lumiroute::AudioOptions* options, lumiroute::BeatReportSink sink, void* context) {
    static_assert(std::is_same_v<decltype(&LUMIROUTE_AUDIO_ENTRY), lumiroute::AudioEntry>);
    try {
        return lumiroute::NewAudioCapture(*options, sink, context);
    } catch (const std::exception&) {
        return nullptr;  // no thread: the loader says so
    }
}
