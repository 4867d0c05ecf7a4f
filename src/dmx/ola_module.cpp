// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/ola_module.h"

#include <new>
#include <ostream>

#include "base/module_file.h"
#include "dmx/dmx_library.h"

#define LUMIROUTE_TEXT(x) LUMIROUTE_TEXT_(x)
#define LUMIROUTE_TEXT_(x) #x

namespace lumiroute {

std::vector<std::string> OlaModuleCandidates() { return ModuleCandidates(LUMIROUTE_OLA_MODULE_DIR, kOlaModuleName); }

std::unique_ptr<DmxInterface> LoadOlaOutput(const std::vector<std::string>& candidates, const OlaOptions& options,
                                            const std::string& setting, std::ostream& err) {
    const auto fail = [&](const std::string& why) { return std::make_unique<FailingDmx>(setting + ": " + why, err); };
    // Never closed: see the header.
    std::string problem;
    const auto entry = reinterpret_cast<OlaEntry>(
        FindModuleEntry(candidates, LUMIROUTE_TEXT(LUMIROUTE_OLA_ENTRY),
                        {"the OLA output", kOlaModuleName, "lumiroute-ola", "Debian package ola"}, problem));
    if (!entry) return fail(problem);
    DmxInterface* output = entry(&options);
    if (!output) return fail("the OLA output could not start");
    return std::unique_ptr<DmxInterface>(output);
}

}  // namespace lumiroute
