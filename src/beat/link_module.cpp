// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/link_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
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

// dlerror's text may run over lines; the problem is one line.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

std::vector<std::string> LinkModuleCandidates() {
    const std::string folder = OwnFolder();
    if (folder.empty()) return {};
    const auto installed = std::filesystem::path(folder) / LUMIROUTE_LINK_MODULE_DIR / kLinkModuleName;
    return {installed.lexically_normal().string(), folder + kLinkModuleName};
}

std::unique_ptr<BeatDevice> StartLinkDevice(const std::vector<std::string>& candidates, const LinkOptions& options,
                                            BeatReportSink sink, void* context, std::string& problem) {
    problem.clear();
    std::string path;
    for (const auto& candidate : candidates)
        if (IsFile(candidate)) {
            path = candidate;
            break;
        }
    if (path.empty()) {
        problem = std::string("Ableton Link is not installed (no ") + kLinkModuleName +
                  (candidates.empty() ? "" : " at " + candidates.front()) + ")";
        return nullptr;
    }
    // Never closed: the device's thread runs in the module's code until it is destroyed,
    // and a report may still be on its way.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        problem = OneLine(std::string("Ableton Link cannot load (") + (why ? why : path.c_str()) + ")");
        return nullptr;
    }
    const auto entry = reinterpret_cast<LinkEntry>(dlsym(module, LUMIROUTE_TEXT(LUMIROUTE_LINK_ENTRY)));
    if (!entry) {
        problem = "Ableton Link at " + path + " belongs to another build of Lumiroute";
        return nullptr;
    }
    std::array<char, 200> why{};
    BeatDevice* device = entry(&options, sink, context, why.data(), why.size());
    if (!device) {
        why.back() = '\0';
        problem = OneLine(std::string("Ableton Link could not start") + (why[0] ? std::string(": ") + why.data() : ""));
        return nullptr;
    }
    return std::unique_ptr<BeatDevice>(device);
}

}  // namespace lumiroute
