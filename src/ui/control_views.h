// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One adapter per drawn kind of control: it makes the kind's widget from the model and
// brings the widget up to the model after each change of the model's visible state.
// The window knows only this interface, so a new kind of control brings its adapter
// here and changes nothing in the window.

#include <QWidget>
#include <memory>

#include "controls/controls.h"
#include "ui/control_widgets.h"

namespace lumiroute::ui {

class ControlView {
public:
    virtual ~ControlView() = default;
    ControlView(const ControlView&) = delete;
    ControlView& operator=(const ControlView&) = delete;

    QWidget* Widget() const { return widget_; }
    // Everything the model shows: the kind's own state and place, then the looks,
    // enabled state and hint that every kind shares.
    void Sync();

protected:
    ControlView(Control& model, QWidget* widget);
    virtual void SyncKind() = 0;
    // The kind's colours on top of those every kind takes from its model.
    virtual void AdjustPalette(QPalette&) const {}
    // Where the model stands and how large it is; a move or resize only when it differs.
    void SyncGeometry();

    Control& model_;
    QWidget* const widget_;

private:
    void SyncLooks();

    // The looks last given to the widget: a font, palette or pointer is set again only
    // when its model changed it.
    bool looks_set_ = false;
    Font font_;
    std::string color_;
    int cursor_ = crDefault;
};

// The adapter and widget (inside `parent`) for `model`'s kind; none for a kind that is
// no widget of its own (menu items, the window).
std::unique_ptr<ControlView> MakeControlView(Control& model, const InputFn& input, QWidget* parent);

}  // namespace lumiroute::ui
