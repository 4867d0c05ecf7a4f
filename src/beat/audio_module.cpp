// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/audio_module.h"

#include "base/module_file.h"

#define LUMIROUTE_TEXT(x) LUMIROUTE_TEXT_(x)
#define LUMIROUTE_TEXT_(x) #x

namespace lumiroute {

std::vector<std::string> AudioModuleCandidates() {
    return ModuleCandidates(LUMIROUTE_AUDIO_MODULE_DIR, kAudioModuleName);
}

std::unique_ptr<BeatDevice> StartAudioDevice(const std::vector<std::string>& candidates, const AudioOptions& options,
                                             BeatReportSink sink, void* context, std::string& problem) {
    // Never closed: the device's thread may still be returning from the sound server's
    // library when the device is gone (see the module).
    const auto entry = reinterpret_cast<AudioEntry>(FindModuleEntry(
        candidates, LUMIROUTE_TEXT(LUMIROUTE_AUDIO_ENTRY),
        {"the audio input", kAudioModuleName, "lumiroute-audio", "Debian packages libpulse0, libaubio5"}, problem));
    if (!entry) return nullptr;
    BeatDevice* device = entry(&options, sink, context);
    if (!device) {
        problem = "the audio input could not start its thread";
        return nullptr;
    }
    problem.clear();
    return std::unique_ptr<BeatDevice>(device);
}

}  // namespace lumiroute
