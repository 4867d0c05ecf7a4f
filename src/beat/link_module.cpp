// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/link_module.h"

#include <array>

#include "base/module_file.h"

#define LUMIROUTE_TEXT(x) LUMIROUTE_TEXT_(x)
#define LUMIROUTE_TEXT_(x) #x

namespace lumiroute {

namespace {

// The module's own words may run over lines; a problem is one line.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

std::vector<std::string> LinkModuleCandidates() { return ModuleCandidates(LUMIROUTE_LINK_MODULE_DIR, kLinkModuleName); }

std::unique_ptr<BeatDevice> StartLinkDevice(const std::vector<std::string>& candidates, const LinkOptions& options,
                                            BeatReportSink sink, void* context, std::string& problem) {
    // Never closed: the device's thread runs in the module's code until it is destroyed,
    // and a report may still be on its way.
    const auto entry = reinterpret_cast<LinkEntry>(FindModuleEntry(candidates, LUMIROUTE_TEXT(LUMIROUTE_LINK_ENTRY),
                                                                   {"Ableton Link", kLinkModuleName, "", ""}, problem));
    if (!entry) return nullptr;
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
