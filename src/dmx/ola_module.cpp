// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/ola_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <new>
#include <ostream>

#include "dmx/dmx_library.h"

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

std::unique_ptr<DmxInterface> Fail(const std::string& setting, const std::string& why, std::ostream& err) {
    return std::make_unique<FailingDmx>(setting + ": " + why, err);
}

}  // namespace

std::vector<std::string> OlaModuleCandidates() {
    const std::string folder = OwnFolder();
    if (folder.empty()) return {};
    const auto installed = std::filesystem::path(folder) / LUMIROUTE_OLA_MODULE_DIR / kOlaModuleName;
    return {installed.lexically_normal().string(), folder + kOlaModuleName};
}

std::unique_ptr<DmxInterface> LoadOlaOutput(const std::vector<std::string>& candidates, const OlaOptions& options,
                                            const std::string& setting, std::ostream& err) {
    std::string path;
    for (const auto& candidate : candidates)
        if (IsFile(candidate)) {
            path = candidate;
            break;
        }
    if (path.empty())
        return Fail(setting,
                    std::string("the OLA output is not installed (no ") + kOlaModuleName +
                        (candidates.empty() ? "" : " at " + candidates.front()) + "; Debian package lumiroute-ola)",
                    err);
    // Never closed: see the header.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return Fail(setting, std::string("the OLA output cannot load (") + dlerror() + "; Debian package ola)", err);
    const auto entry = reinterpret_cast<OlaEntry>(dlsym(module, LUMIROUTE_TEXT(LUMIROUTE_OLA_ENTRY)));
    if (!entry) return Fail(setting, "the OLA output at " + path + " belongs to another build of Lumiroute", err);
    DmxInterface* output = entry(&options);
    if (!output) return Fail(setting, "the OLA output could not start", err);
    return std::unique_ptr<DmxInterface>(output);
}

}  // namespace lumiroute
