#include "ui/qt_host.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "ui/qt_style.h"

namespace lumiroute::ui {

namespace {

QString Qs(const std::string& s) { return QString::fromStdString(s); }

// "Shows|*.lrt|Alle Dateien|*.*" -> "Shows (*.lrt);;Alle Dateien (*.*)"
QString ToQtFilter(const std::string& filter) {
    const QStringList parts = Qs(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + " (" + parts[i + 1] + ")";
    return out.join(";;");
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
    box.exec();
}

bool QtHost::Confirm(const std::string& text) {
    if (terminating_) return false;
    QMessageBox box(QMessageBox::Question, "Best\u00e4tigung", Qs(text), QMessageBox::Yes | QMessageBox::No,
                    main_window);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtHost::ShowError(const std::string& text) {
    if (terminating_) return;
    QMessageBox box(QMessageBox::Critical, "Lumiroute", Qs(text), QMessageBox::Ok, main_window);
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
