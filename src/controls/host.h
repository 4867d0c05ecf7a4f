// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the logic asks of the platform. The Qt layer implements it with real boxes and
// dialogs; tests use a scripted fake. Every call that shows something modal returns
// only when the operator has closed it (timers go on meanwhile).

#include <optional>
#include <string>

#include "controls/file_dialog.h"

namespace lumiroute {

// The answer to a question that may also be called off.
enum class Answer { Yes, No, Cancel };

class Host {
public:
    virtual ~Host() = default;
    // Warning box, title "Warnung", one OK button.
    virtual void ShowWarning(const std::string& text) = 0;
    // Confirmation box, title "Bestätigung", Yes and No; true for Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // Question box, title "Bestätigung", Yes, No and Cancel; Yes is the default and
    // Escape, or closing the box, is Cancel.
    virtual Answer AskYesNoCancel(const std::string& text) = 0;
    // The application's error box: stop icon, one OK button.
    virtual void ShowError(const std::string& text) = 0;
    virtual std::optional<std::string> RunOpenDialog(const FileDialogSettings& settings) = 0;
    virtual std::optional<std::string> RunSaveDialog(const FileDialogSettings& settings) = 0;
    virtual void ShowAboutBox() = 0;
    virtual void ShowShowDirectoryDialog() = 0;
    virtual void Beep() = 0;
    // How long the pointer must rest on a control before its hint shows.
    virtual void SetHintPause(int ms) = 0;
    virtual void CloseMainWindow() = 0;
};

}  // namespace lumiroute
