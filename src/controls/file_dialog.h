// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a file dialog is set up with. The Qt layer shows the dialog; the rules about
// where it starts live here so that the logic's tests see them.

#include <string>

namespace lumiroute {

struct FileDialogSettings {
    std::string file_name;
    std::string filter;
    std::string default_ext;
    std::string initial_dir;
    bool hide_read_only = true;
    bool no_change_dir = false;
    bool resizable = true;
};

// Shows live in the operator's home folder: the drive root "C:" that a dialog starts
// with, and a dialog set up with no folder, open there.
inline std::string DialogStartFolder(const FileDialogSettings& settings, const std::string& home) {
    if (settings.initial_dir.empty() || settings.initial_dir == "C:") return home;
    return settings.initial_dir;
}

}  // namespace lumiroute
