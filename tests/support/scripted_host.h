// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controls/host.h"

namespace lumiroute::testing {

// The log line of the range error's box.
inline const std::string kRangeError =
    "error: Fehler bei Bereichspr\xC3\xBC"
    "fung";

// Records what the logic asks of the platform, as lines such as "warning: ...",
// "error: ...", "beep"; answers confirmations and file dialogs from scripts.
// `while_modal` runs inside every modal call, e.g. to let timers tick behind a box.
class ScriptedHost : public Host {
public:
    std::vector<std::string> log;
    std::deque<bool> confirm_answers;
    // Answers to the three-way question; No when none is left, which goes on as a
    // program without the question did.
    std::deque<Answer> question_answers;
    std::deque<std::optional<std::string>> dialog_answers;
    std::function<void()> while_modal;
    int hint_pause = -1;
    std::vector<FileDialogSettings> dialogs_shown;

    void ShowWarning(const std::string& text) override { Modal("warning: " + text); }
    bool Confirm(const std::string& text) override;
    Answer AskYesNoCancel(const std::string& text) override;
    void ShowError(const std::string& text) override { Modal("error: " + text); }
    std::optional<std::string> RunOpenDialog(const FileDialogSettings& s) override;
    std::optional<std::string> RunSaveDialog(const FileDialogSettings& s) override;
    void ShowAboutBox() override { Modal("about"); }
    void ShowShowDirectoryDialog() override { Modal("options"); }
    void Beep() override { log.push_back("beep"); }
    void SetHintPause(int ms) override { hint_pause = ms; }
    void CloseMainWindow() override { log.push_back("close"); }

    int Count(const std::string& line) const;

private:
    void Modal(const std::string& line);
};

}  // namespace lumiroute::testing
