// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The About box: program name and version, a picture and three lines about the
// project. It has no cancel button, so Escape leaves it open; OK, Enter and the
// title bar's close button close it.

#include <QDialog>

class QKeyEvent;
class QShowEvent;

namespace lumiroute::ui {

class AboutBox : public QDialog {
public:
    explicit AboutBox(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

}  // namespace lumiroute::ui
