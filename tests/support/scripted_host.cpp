// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted_host.h"

#include <algorithm>

namespace lumiroute::testing {

void ScriptedHost::Modal(const std::string& line) {
    log.push_back(line);
    if (while_modal) while_modal();
}

bool ScriptedHost::Confirm(const std::string& text) {
    Modal("confirm: " + text);
    if (confirm_answers.empty()) return false;
    bool answer = confirm_answers.front();
    confirm_answers.pop_front();
    return answer;
}

Answer ScriptedHost::AskYesNoCancel(const std::string& text) {
    Modal("question: " + text);
    if (question_answers.empty()) return Answer::No;
    const Answer answer = question_answers.front();
    question_answers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedHost::RunOpenDialog(const FileDialogSettings& s) {
    dialogs_shown.push_back(s);
    Modal("open dialog");
    if (dialog_answers.empty()) return std::nullopt;
    auto answer = dialog_answers.front();
    dialog_answers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedHost::RunSaveDialog(const FileDialogSettings& s) {
    dialogs_shown.push_back(s);
    Modal("save dialog");
    if (dialog_answers.empty()) return std::nullopt;
    auto answer = dialog_answers.front();
    dialog_answers.pop_front();
    return answer;
}

int ScriptedHost::Count(const std::string& line) const {
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

}  // namespace lumiroute::testing
