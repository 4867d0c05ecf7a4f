// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Takt...": the beat clock's small non-modal dialog. It draws the beat panel's state
// and hands every press to the panel through the event entry; it listens only while it
// is shown. BeatLampTimer moves the panel's lamp with one precise timer aimed at the
// next beat, and only while somebody watches it (this dialog, or a remote's client).

#include <QDialog>
#include <QTimer>
#include <array>
#include <functional>

#include "shell/beat_panel.h"
#include "ui/control_widgets.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;

namespace lumiroute::ui {

class BeatLampTimer : public QObject {
public:
    explicit BeatLampTimer(BeatPanel& panel);
    // Whether anybody watches the lamp; asked by Recheck and at every beat.
    std::function<bool()> watched;
    // Starts or stops the timer as `watched` now says.
    void Recheck();
    bool Running() const { return wake_.isActive(); }

private:
    void Aim();
    void Fire();

    BeatPanel& panel_;
    QTimer wake_;
    int listen_key_ = 0;
};

class BeatDialog : public QDialog {
public:
    BeatDialog(BeatPanel& panel, InputFn input, QWidget* parent);
    ~BeatDialog() override;

    // Told when the dialog is shown or hidden.
    std::function<void()> on_visibility;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Run(const std::function<void(BeatPanel&)>& action);
    void Draw();

    BeatPanel& panel_;
    InputFn input_;
    int listen_key_ = 0;
    QButtonGroup* sources_ = nullptr;
    QLabel* tempo_ = nullptr;
    std::array<QLabel*, BeatClock::kQuantum> lamps_{};
    QPushButton* tap_ = nullptr;
    QPushButton* double_ = nullptr;
    QPushButton* half_ = nullptr;
    QPushButton* resync_ = nullptr;
    QLabel* confidence_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* in_beats_ = nullptr;
};

}  // namespace lumiroute::ui
