// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "dmx/dmx_interface.h"
#include "dmx/ola_dmx.h"

namespace lumiroute {

// The OLA output lives in a module of its own, loaded only when "ola" is chosen, so
// that libola and protobuf cost nothing to a program that never uses them.
//
// The module exports one C function, whose name carries a stamp of the headers that
// both sides share (LUMIROUTE_OLA_ENTRY, set by the build): a module from another
// build is refused instead of called with another layout.
using OlaEntry = DmxInterface* (*)(const OlaOptions* options);

inline constexpr const char* kOlaModuleName = "lumiroute-ola.so";

// Where the module may be: the installed layout relative to the running binary's own
// file (LUMIROUTE_OLA_MODULE_DIR, relative to its folder), then beside that binary (the
// build tree). Never the current folder or a path from the environment: whoever can
// put a file there must not get code into the program.
std::vector<std::string> OlaModuleCandidates();

// Loads the module from the first of `candidates` that exists and makes its output.
// Everything that can go wrong (no module, its libraries missing, a module of another
// build) gives a FailingDmx with `setting` and the reason. The module stays loaded for
// the rest of the process: an output may leave a thread running in its code.
std::unique_ptr<DmxInterface> LoadOlaOutput(const std::vector<std::string>& candidates, const OlaOptions& options,
                                            const std::string& setting, std::ostream& err);

}  // namespace lumiroute
