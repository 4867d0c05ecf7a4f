// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Qt widgets for the control kinds whose rules Qt's stock widgets do not have:
// the flat speed button that shows its model's Down state, the spin edit whose
// text is never clamped or reformatted while typing, the pan/tilt pad that hands
// every mouse event to its model, and the beam marker.

#include <QAbstractButton>
#include <QBasicTimer>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "controls/controls.h"

namespace lumiroute::ui {

// Runs a user action through the program's event entry.
using InputFn = std::function<void(const std::function<void()>&)>;

// A button with Qt's click rule (a left press on it, a left release over it) whose
// paints are only scheduled and whose click runs before them; for buttons whose click
// sends a frame. Made for QAbstractButton and QToolButton.
template <class Button>
class ClickFirstButton : public Button {
public:
    explicit ClickFirstButton(QWidget* parent) : Button(parent) {}

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void timerEvent(QTimerEvent*) override;

private:
    void ShowDownSoon();

    bool left_held_ = false;  // the left button went down on this button and is still down
    bool over_ = false;       // ... and the pointer is over it: a release now clicks
    QBasicTimer show_down_;   // brings the pressed look (and auto-repeat) to `over_`, shortly
};

class SpeedButtonWidget : public ClickFirstButton<QAbstractButton> {
public:
    SpeedButtonWidget(SpeedButton& model, InputFn input, QWidget* parent);
    void Sync();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SpeedButton& model_;
    InputFn input_;
};

class SpinEditWidget : public QWidget {
public:
    SpinEditWidget(SpinEdit& model, InputFn input, QWidget* parent);
    void Sync();
    QLineEdit* Edit() const { return edit_; }
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SpinEdit& model_;
    InputFn input_;
    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    bool syncing_ = false;
};

class PadWidget : public QWidget {
public:
    PadWidget(ImagePad& model, InputFn input, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    ImagePad& model_;
    InputFn input_;
};

class ShapeWidget : public QWidget {
public:
    ShapeWidget(Shape& model, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    Shape& model_;
};

}  // namespace lumiroute::ui
