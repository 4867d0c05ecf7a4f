// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The DMX interface library's own line of the settings file: `output = …`.

#include <string>

#include "base/settings.h"

namespace lumiroute {

// What the settings file says about the output.
struct OutputSetting {
    // The same forms as LUMIROUTE_DMX; empty means the default (memory).
    std::string value;
    // Where value came from, as messages name it: "FILE:LINE". Empty with no value.
    std::string origin;
    // Not empty when the file cannot be used (a malformed line, a file that cannot be
    // read) or an `output` line has no value: the one-line reason, naming the file and
    // line, that every open reports.
    std::string problem;
};

// Declares `output` in `settings` and reads it; the last line counts.
OutputSetting ReadOutputSetting(Settings& settings);

}  // namespace lumiroute
