// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/module_file.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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

// dlerror's text may run over lines; a problem is one line.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

std::vector<std::string> ModuleCandidates(const std::string& installed_dir, const std::string& file_name) {
    const std::string folder = OwnFolder();
    if (folder.empty()) return {};
    const auto installed = std::filesystem::path(folder) / installed_dir / file_name;
    return {installed.lexically_normal().string(), folder + file_name};
}

void* FindModuleEntry(const std::vector<std::string>& candidates, const std::string& entry, const ModuleKind& kind,
                      std::string& problem) {
    std::string path;
    for (const auto& candidate : candidates)
        if (IsFile(candidate)) {
            path = candidate;
            break;
        }
    if (path.empty()) {
        problem = kind.what + " is not installed (no " + kind.file_name +
                  (candidates.empty() ? "" : " at " + candidates.front()) +
                  (kind.package.empty() ? "" : "; Debian package " + kind.package) + ")";
        return nullptr;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        problem = OneLine(kind.what + " cannot load (" + (why ? why : path) +
                          (kind.libraries.empty() ? "" : "; " + kind.libraries) + ")");
        return nullptr;
    }
    void* found = dlsym(module, entry.c_str());
    if (!found) {
        problem = kind.what + " at " + path + " belongs to another build of Lumiroute";
        return nullptr;
    }
    problem.clear();
    return found;
}

}  // namespace lumiroute
