// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/settings_file.h"

namespace lumiroute {

OutputSetting ReadOutputSetting(Settings& settings) {
    OutputSetting setting;
    const std::vector<SettingEntry> lines = settings.Declare({"output"});
    setting.problem = settings.Problem();
    for (const SettingEntry& line : lines) {
        if (line.value.empty()) {
            setting = {};
            setting.problem = line.origin + ": \"output\" has no value";
            break;
        }
        setting.value = line.value;
        setting.origin = line.origin;
    }
    return setting;
}

}  // namespace lumiroute
