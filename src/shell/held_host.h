// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A host for the time before the platform exists. The start-up stages open the output
// and send the first frame without waiting for the window system; what they ask of the
// platform meanwhile (the warning when the port does not open, the hint pause) waits
// here and happens, in the order asked, once the platform is up, before the window is
// shown, so the operator still sees the warning first.

#include <deque>
#include <functional>

#include "controls/host.h"

namespace lumiroute {

class HeldHost : public Host {
public:
    // Plays the held calls on `platform` in the order they came (a call made while one
    // of them runs, behind a modal box, still waits its turn), then passes every later
    // call straight through.
    void Release(Host& platform);
    bool Released() const { return platform_ != nullptr; }

    void ShowWarning(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void ShowAboutBox() override;
    void ShowShowDirectoryDialog() override;
    void Beep() override;
    void SetHintPause(int ms) override;
    void CloseMainWindow() override;
    // An answer cannot wait for the platform: asked before Release, these throw
    // std::logic_error, since nothing that runs that early may ask the operator.
    bool Confirm(const std::string& text) override;
    Answer AskYesNoCancel(const std::string& text) override;
    std::optional<std::string> RunOpenDialog(const FileDialogSettings& settings) override;
    std::optional<std::string> RunSaveDialog(const FileDialogSettings& settings) override;

private:
    void Call(std::function<void(Host&)> call);
    Host& Answering(const char* what);

    Host* platform_ = nullptr;
    std::deque<std::function<void(Host&)>> held_;
};

}  // namespace lumiroute
