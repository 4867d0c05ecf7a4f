// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rig's settings as a table, one row per slot: its address (read only), whether it
// follows slot 1, how it hangs and its step offset. It only shows a RigForm and hands
// back the edited one; applying it is the caller's.

#include <QDialog>
#include <array>

#include "panel/rig.h"

class QCheckBox;
class QLabel;
class QSpinBox;

namespace lumiroute::ui {

class RigDialog : public QDialog {
public:
    RigDialog(const RigForm& form, QWidget* parent);

    RigForm Form() const;

private:
    struct Row {
        QLabel* address = nullptr;
        QCheckBox* follows = nullptr;
        QCheckBox* invert_pan = nullptr;
        QCheckBox* invert_tilt = nullptr;
        QCheckBox* swap = nullptr;
        QSpinBox* offset = nullptr;
    };

    void Show(const RigForm& form);

    RigForm shown_;  // the slots and addresses, which the dialog does not edit
    QCheckBox* follow_selected_ = nullptr;
    std::array<Row, kSlots> rows_{};
};

}  // namespace lumiroute::ui
