// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "MIDI..." window: the system's MIDI ports to choose the controller from, whether
// it is connected, the table of mappings (element -> path) with learn and remove. Not
// modal: learning means clicking at the desk and pressing the controller. It draws and
// forwards; the mappings, the learn and their file belong to the caller.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QTableWidget;
class QPushButton;

namespace lumiroute::ui {

class MidiDialog : public QDialog {
public:
    explicit MidiDialog(QWidget* parent);

    std::function<void(const std::string& port)> on_choose;
    // On: the next click at the desk picks the control, then the controller's element.
    std::function<void(bool on)> on_learn;
    std::function<void(int row)> on_remove;
    // A profile by its name; empty: none.
    std::function<void(const std::string& profile)> on_profile;

    void SetPorts(const std::vector<std::string>& ports);
    void SetStatus(const QString& status);
    // Rows of "note 1 56" / "colour/3".
    void SetMappings(const std::vector<std::pair<std::string, std::string>>& rows);
    void SetLearning(bool learning);
    // The shipped profiles as (name, title), and the one the mapping starts from.
    void SetProfiles(const std::vector<std::pair<std::string, std::string>>& profiles, const std::string& current);

private:
    QListWidget* ports_ = nullptr;
    QLabel* status_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* learn_ = nullptr;
    QComboBox* profile_ = nullptr;
};

}  // namespace lumiroute::ui
