// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <utility>

#include "ui/qt_style.h"

namespace lumiroute::ui {

namespace {
QString Qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// "*.*" names every file where the filter comes from; in Qt it needs a dot in the name,
// so it becomes "*".
QString ToQtFilter(const std::string& filter) {
    const QStringList parts = Qs(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(';');
        for (QString& pattern : patterns)
            if (pattern == "*.*") pattern = "*";
        out << parts[i] + " (" + patterns.join(' ') + ")";
    }
    return out.join(";;");
}

namespace {

// The standard buttons in German, whether or not Qt's own translations are installed.
void SetGermanButtonTexts(QMessageBox& box) {
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {{QMessageBox::Yes, "&Ja"},
                                                                         {QMessageBox::No, "&Nein"},
                                                                         {QMessageBox::Cancel, "Abbrechen"},
                                                                         {QMessageBox::Ok, "OK"}};
    for (auto [which, text] : texts)
        if (QAbstractButton* button = box.button(which)) button->setText(QString::fromUtf8(text));
}

std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogSettings& s, bool save) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Open lets a name through that names no file: opening it then says what is wrong.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(ToQtFilter(s.filter));
    dialog.setDefaultSuffix(Qs(s.default_ext));
    dialog.setDirectory(Qs(DialogStartFolder(s, QDir::homePath().toStdString())));
    dialog.selectFile(Qs(s.file_name));
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);  // the program asks itself
    dialog.setSizeGripEnabled(s.resizable);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace

void QtHost::Terminate() {
    terminating_ = true;
    // Each dialog's own loop ends when control comes back to it, innermost first.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->done(QDialog::Rejected);
}

void QtHost::ShowWarning(const std::string& text) {
    if (terminating_) return;
    QMessageBox box(QMessageBox::Warning, "Warnung", Qs(text), QMessageBox::Ok, main_window);
    SetGermanButtonTexts(box);
    box.exec();
}

bool QtHost::Confirm(const std::string& text) {
    if (terminating_) return false;
    QMessageBox box(QMessageBox::Question, "Best\u00e4tigung", Qs(text), QMessageBox::Yes | QMessageBox::No,
                    main_window);
    SetGermanButtonTexts(box);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

Answer QtHost::AskYesNoCancel(const std::string& text) {
    // A signal ends the program at once, without asking.
    if (terminating_) return Answer::No;
    QMessageBox box(QMessageBox::Question, "Best\u00e4tigung", Qs(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, main_window);
    SetGermanButtonTexts(box);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (terminating_) return Answer::No;
    return answer == QMessageBox::Yes ? Answer::Yes : answer == QMessageBox::No ? Answer::No : Answer::Cancel;
}

void QtHost::ShowError(const std::string& text) {
    if (terminating_) return;
    QMessageBox box(QMessageBox::Critical, "Lumiroute", Qs(text), QMessageBox::Ok, main_window);
    SetGermanButtonTexts(box);
    box.exec();
}

std::optional<std::string> QtHost::RunOpenDialog(const FileDialogSettings& s) {
    if (terminating_) return std::nullopt;
    return RunFileDialog(main_window, s, false);
}

std::optional<std::string> QtHost::RunSaveDialog(const FileDialogSettings& s) {
    if (terminating_) return std::nullopt;
    return RunFileDialog(main_window, s, true);
}

void QtHost::ShowAboutBox() {
    if (show_about && !terminating_) show_about();
}

void QtHost::ShowShowDirectoryDialog() {
    if (show_options && !terminating_) show_options();
}

void QtHost::Beep() { QApplication::beep(); }

void QtHost::SetHintPause(int ms) {
    if (style_) style_->hint_pause_ms = ms;
}

void QtHost::CloseMainWindow() {
    if (main_window) main_window->close();
}

}  // namespace lumiroute::ui
