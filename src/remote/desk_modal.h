// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a modal box or dialog is open at the desk. The remote refuses every command
// while one is: nothing queues up behind a box the operator has not answered yet.
// Every box the logic opens goes through the Host, so wrapping the host counts them
// all; a platform that opens a box of its own marks it with a Scope.

#include <optional>
#include <string>

#include "controls/host.h"

namespace lumiroute::remote {

class DeskModal {
public:
    bool Open() const { return depth_ > 0; }
    // How many error boxes have been shown so far; a command that raises it failed.
    unsigned ErrorsShown() const { return errors_shown_; }
    const std::string& LastError() const { return last_error_; }

    // Marks a box as open for its lifetime; boxes nest.
    class Scope {
    public:
        explicit Scope(DeskModal& modal) : modal_(modal) { ++modal_.depth_; }
        ~Scope() { --modal_.depth_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        DeskModal& modal_;
    };

    void NoteError(const std::string& text) {
        ++errors_shown_;
        last_error_ = text;
    }

private:
    int depth_ = 0;
    unsigned errors_shown_ = 0;
    std::string last_error_;
};

// Passes every call to the platform's host, keeping `modal` open around each box.
class ModalTrackingHost : public Host {
public:
    ModalTrackingHost(Host& inner, DeskModal& modal) : inner_(inner), modal_(modal) {}

    void ShowWarning(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    Answer AskYesNoCancel(const std::string& text) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> RunOpenDialog(const FileDialogSettings& settings) override;
    std::optional<std::string> RunSaveDialog(const FileDialogSettings& settings) override;
    void ShowAboutBox() override;
    void ShowShowDirectoryDialog() override;
    void Beep() override { inner_.Beep(); }
    void SetHintPause(int ms) override { inner_.SetHintPause(ms); }
    void CloseMainWindow() override { inner_.CloseMainWindow(); }

private:
    Host& inner_;
    DeskModal& modal_;
};

}  // namespace lumiroute::remote
