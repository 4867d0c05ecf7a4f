// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/desk_modal.h"

namespace lumiroute::remote {

void ModalTrackingHost::ShowWarning(const std::string& text) {
    DeskModal::Scope open(modal_);
    inner_.ShowWarning(text);
}

bool ModalTrackingHost::Confirm(const std::string& text) {
    DeskModal::Scope open(modal_);
    return inner_.Confirm(text);
}

Answer ModalTrackingHost::AskYesNoCancel(const std::string& text) {
    DeskModal::Scope open(modal_);
    return inner_.AskYesNoCancel(text);
}

void ModalTrackingHost::ShowError(const std::string& text) {
    modal_.NoteError(text);
    DeskModal::Scope open(modal_);
    inner_.ShowError(text);
}

std::optional<std::string> ModalTrackingHost::RunOpenDialog(const FileDialogSettings& settings) {
    DeskModal::Scope open(modal_);
    return inner_.RunOpenDialog(settings);
}

std::optional<std::string> ModalTrackingHost::RunSaveDialog(const FileDialogSettings& settings) {
    DeskModal::Scope open(modal_);
    return inner_.RunSaveDialog(settings);
}

void ModalTrackingHost::ShowAboutBox() {
    DeskModal::Scope open(modal_);
    inner_.ShowAboutBox();
}

void ModalTrackingHost::ShowShowDirectoryDialog() {
    DeskModal::Scope open(modal_);
    inner_.ShowShowDirectoryDialog();
}

}  // namespace lumiroute::remote
