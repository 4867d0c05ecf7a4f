// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A host that shows nothing and answers every question with "no", for measuring.

#include "controls/host.h"

namespace lumiroute::bench {

class NullHost : public Host {
public:
    void ShowWarning(const std::string&) override {}
    bool Confirm(const std::string&) override { return false; }
    Answer AskYesNoCancel(const std::string&) override { return Answer::No; }
    void ShowError(const std::string&) override {}
    std::optional<std::string> RunOpenDialog(const FileDialogSettings&) override { return std::nullopt; }
    std::optional<std::string> RunSaveDialog(const FileDialogSettings&) override { return std::nullopt; }
    void ShowAboutBox() override {}
    void ShowShowDirectoryDialog() override {}
    void Beep() override {}
    void SetHintPause(int) override {}
    void CloseMainWindow() override {}
};

}  // namespace lumiroute::bench
