// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window drawn from its models: one widget per control at its pixel
// position, the menu bar from the menu models, and every model change mirrored back.

#include <QBasicTimer>
#include <QMainWindow>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "panel/main_window.h"
#include "ui/control_views.h"

class QAction;
class QMenu;

namespace lumiroute::ui {

class WindowView : public QMainWindow {
public:
    WindowView(MainWindow& window, InputFn input);
    ~WindowView() override;

    QWidget* WidgetFor(const std::string& name) const;
    // The door for user input and timer ticks. While an event runs, the widgets of the
    // controls it changes are only marked; they are brought up to date once it has
    // ended (an exception passing through ends it too), after its frame is on its way,
    // so no widget work stands between an input and the wire. A modal box opened inside
    // an event still shows an up-to-date window.
    const InputFn& Input() const { return input_; }
    QAction* ActionFor(const std::string& name) const;
    // The window's client area (inside the 5-pixel border).
    QWidget* ClientArea() const { return client_; }

    // Called when the window's close box (or a close from code) would end the program;
    // false keeps the window open.
    std::function<bool()> on_close;

protected:
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // One running event; however it ends, the window catches up once the last is over.
    class EventScope {
    public:
        explicit EventScope(WindowView& view) : view_(view) { ++view_.events_running_; }
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        WindowView& view_;
    };

    void BuildControl(Control& control, QWidget* parent);
    void BuildMenu(MenuItem& item, QMenu* menu);
    void Sync(Control& control);
    void ControlChanged(Control& control);
    void SyncChanged();
    void SyncAction(MenuItem& item);

    MainWindow& window_;
    InputFn input_;
    bool closing_ = false;
    int events_running_ = 0;
    std::vector<Control*> changed_;  // each once, in the order of their first change
    QBasicTimer sync_soon_;          // catches up inside a modal box's loop
    QWidget* client_ = nullptr;
    std::map<const Control*, std::unique_ptr<ControlView>> views_;
    std::map<const Control*, QAction*> actions_;
    std::map<const Control*, QMenu*> menus_;
};

}  // namespace lumiroute::ui
