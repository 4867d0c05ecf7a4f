// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The platform's side of the logic: message boxes, file dialogs, the two small
// dialogs, beep, hint pause and closing the main window, all in Qt.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "controls/host.h"

namespace lumiroute::ui {

class HintPauseStyle;

// A file dialog's filter as Qt takes it: "Shows|*.lrt|Alle Dateien|*.*" becomes
// "Shows (*.lrt);;Alle Dateien (*)".
QString ToQtFilter(const std::string& filter);

class QtHost : public Host {
public:
    explicit QtHost(HintPauseStyle* style) : style_(style) {}
    void SetStyle(HintPauseStyle* style) { style_ = style; }

    // The window that owns the boxes; set once the main window exists.
    QPointer<QWidget> main_window;
    std::function<void()> show_about;
    std::function<void()> show_options;

    void ShowWarning(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    Answer AskYesNoCancel(const std::string& text) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> RunOpenDialog(const FileDialogSettings& settings) override;
    std::optional<std::string> RunSaveDialog(const FileDialogSettings& settings) override;
    void ShowAboutBox() override;
    void ShowShowDirectoryDialog() override;
    void Beep() override;
    void SetHintPause(int ms) override;
    void CloseMainWindow() override;

    // The program is being ended: every open modal dialog closes, later ones are not shown.
    void Terminate();
    bool Terminating() const { return terminating_; }

private:
    HintPauseStyle* style_;
    bool terminating_ = false;
};

}  // namespace lumiroute::ui
