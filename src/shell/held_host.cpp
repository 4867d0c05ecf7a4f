// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/held_host.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace lumiroute {

void HeldHost::Release(Host& platform) {
    // Taken off the queue before it runs: a modal box runs a nested loop, and whatever
    // asks the host inside it queues behind the calls still waiting.
    while (!held_.empty()) {
        const std::function<void(Host&)> call = std::move(held_.front());
        held_.pop_front();
        call(platform);
    }
    platform_ = &platform;
}

void HeldHost::Call(std::function<void(Host&)> call) {
    if (platform_)
        call(*platform_);
    else
        held_.push_back(std::move(call));
}

Host& HeldHost::Answering(const char* what) {
    if (!platform_) throw std::logic_error(std::string(what) + " asked before the platform is up");
    return *platform_;
}

void HeldHost::ShowWarning(const std::string& text) {
    Call([text](Host& h) { h.ShowWarning(text); });
}
void HeldHost::ShowError(const std::string& text) {
    Call([text](Host& h) { h.ShowError(text); });
}
void HeldHost::ShowAboutBox() {
    Call([](Host& h) { h.ShowAboutBox(); });
}
void HeldHost::ShowShowDirectoryDialog() {
    Call([](Host& h) { h.ShowShowDirectoryDialog(); });
}
void HeldHost::Beep() {
    Call([](Host& h) { h.Beep(); });
}
void HeldHost::SetHintPause(int ms) {
    Call([ms](Host& h) { h.SetHintPause(ms); });
}
void HeldHost::CloseMainWindow() {
    Call([](Host& h) { h.CloseMainWindow(); });
}

bool HeldHost::Confirm(const std::string& text) { return Answering("a confirmation").Confirm(text); }
Answer HeldHost::AskYesNoCancel(const std::string& text) { return Answering("a question").AskYesNoCancel(text); }
std::optional<std::string> HeldHost::RunOpenDialog(const FileDialogSettings& settings) {
    return Answering("an open dialog").RunOpenDialog(settings);
}
std::optional<std::string> HeldHost::RunSaveDialog(const FileDialogSettings& settings) {
    return Answering("a save dialog").RunSaveDialog(settings);
}

}  // namespace lumiroute
