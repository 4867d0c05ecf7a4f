// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/rig_file.h"

#include <ostream>
#include <vector>

#include "base/settings.h"

namespace lumiroute {

RigSettings ReadRigFile(const std::filesystem::path& file, std::ostream& err) {
    Settings settings = Settings::Read(file);
    if (!settings.Problem().empty()) {
        err << "lumiroute: rig file not read: " << settings.Problem() << std::endl;
        return {};
    }
    // Slot 1 too, so that its line is told why it cannot follow rather than only that
    // nobody reads it.
    const std::vector<SettingEntry> lines =
        settings.Declare({"follow", "slot 1", "slot 2", "slot 3", "slot 4", "slot 5", "slot 6", "slot 7", "slot 8"});
    std::vector<RigFileEntry> entries;
    entries.reserve(lines.size());
    for (const SettingEntry& line : lines) entries.push_back({line.key, line.value, line.origin});
    const LoadedRig loaded = LoadRig(entries);
    for (const std::string& error : loaded.errors) err << error << std::endl;
    settings.ReportUnknownKeys(err);
    return loaded.settings;
}

}  // namespace lumiroute
