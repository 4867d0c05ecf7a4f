// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/audio_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#define LUMIROUTE_TEXT(x) LUMIROUTE_TEXT_(x)
#define LUMIROUTE_TEXT_(x) #x

namespace lumiroute {

namespace {

std::string OwnFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
    path.resize(static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> AudioModuleCandidates() {
    const std::string folder = OwnFolder();
    if (folder.empty()) return {};
    const auto installed = std::filesystem::path(folder) / LUMIROUTE_AUDIO_MODULE_DIR / kAudioModuleName;
    return {installed.lexically_normal().string(), folder + kAudioModuleName};
}

std::unique_ptr<BeatDevice> StartAudioDevice(const std::vector<std::string>& candidates, const AudioOptions& options,
                                             BeatReportSink sink, void* context, std::string& problem) {
    std::string path;
    for (const auto& candidate : candidates)
        if (IsFile(candidate)) {
            path = candidate;
            break;
        }
    if (path.empty()) {
        problem = std::string("the audio input is not installed (no ") + kAudioModuleName +
                  (candidates.empty() ? "" : " at " + candidates.front()) + "; Debian package lumiroute-audio)";
        return nullptr;
    }
    // Never closed: the device's thread may still be returning from the sound server's
    // library when the device is gone (see the module).
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        problem = std::string("the audio input cannot load (") + dlerror() + "; Debian packages libpulse0, libaubio5)";
        return nullptr;
    }
    const auto entry = reinterpret_cast<AudioEntry>(dlsym(module, LUMIROUTE_TEXT(LUMIROUTE_AUDIO_ENTRY)));
    if (!entry) {
        problem = "the audio input at " + path + " belongs to another build of Lumiroute";
        return nullptr;
    }
    BeatDevice* device = entry(&options, sink, context);
    if (!device) {
        problem = "the audio input could not start its thread";
        return nullptr;
    }
    problem.clear();
    return std::unique_ptr<BeatDevice>(device);
}

}  // namespace lumiroute
