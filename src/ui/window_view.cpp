// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_view.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimerEvent>
#include <algorithm>
#include <utility>

#include "ui/glyphs.h"
#include "ui/qt_style.h"

namespace lumiroute::ui {

namespace {

constexpr int kBorder = 5;

}  // namespace

WindowView::WindowView(MainWindow& window, InputFn input) : window_(window) {
    input_ = [this, input = std::move(input)](const std::function<void()>& event) {
        // Taking the widgets down moves the focus, and a spin edit that loses it would
        // run its handler against a program that is going away.
        if (closing_) return;
        EventScope running(*this);
        input(event);
    };
    setObjectName("Form1");
    setWindowTitle(QString::fromStdString(window.Form1.Caption()));
    setWindowIcon(WindowIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(ToQFont(window.Form1.font()));

    // The 5-pixel border around the client area has the window's colour too.
    auto* frame = new QWidget(this);
    frame->setObjectName("Form1Frame");
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, ToQColor(window.Form1.Color(), Qt::gray));
    frame->setPalette(pal);
    frame->setAutoFillBackground(true);
    frame->setFixedSize(window.Form1.Width() + 2 * kBorder, window.Form1.Height() + 2 * kBorder);
    client_ = new QWidget(frame);
    client_->setObjectName("Form1Client");
    client_->setGeometry(kBorder, kBorder, window.Form1.Width(), window.Form1.Height());
    setCentralWidget(frame);

    for (Control* c : window.Form1.Children()) {
        if (c->Kind() == ControlKind::MenuItem) continue;
        BuildControl(*c, client_);
    }
    for (MenuItem* menu : window.Menus()) {
        QMenu* m = menuBar()->addMenu(QString::fromStdString(menu->Caption()));
        m->setObjectName(QString::fromStdString(menu->Name()));
        menus_[menu] = m;
        actions_[menu] = m->menuAction();
        menu->observer = [this, menu](Control&) { SyncAction(*menu); };
        for (Control* item : menu->Children()) BuildMenu(static_cast<MenuItem&>(*item), m);
        SyncAction(*menu);
    }

    // The window's size, colours and font are fixed at creation (it cannot be resized);
    // its caption and whether it takes input follow the model.
    window.Form1.observer = [this](Control& c) {
        setWindowTitle(QString::fromStdString(c.Caption()));
        setEnabled(c.Enabled());
    };
    setEnabled(window.Form1.Enabled());
    setFixedSize(sizeHint());
}

WindowView::~WindowView() {
    closing_ = true;
    // The models outlive the window: none of them may call into it once it has gone.
    window_.Form1.observer = nullptr;
    for (const auto& c : window_.Controls())
        if (views_.count(c.get()) || actions_.count(c.get())) c->observer = nullptr;
    sync_soon_.stop();
    changed_.clear();
    // The widgets hand their input to this window; they go while it is still whole.
    delete takeCentralWidget();
}

WindowView::EventScope::~EventScope() {
    if (--view_.events_running_ == 0) view_.SyncChanged();
}

void WindowView::BuildControl(Control& c, QWidget* parent) {
    std::unique_ptr<ControlView> view = MakeControlView(c, input_, parent);
    if (!view) return;
    QWidget* w = view->Widget();
    ControlView& built = *view;
    views_[&c] = std::move(view);
    c.observer = [this](Control& changed) { ControlChanged(changed); };
    built.Sync();
    for (Control* child : c.Children()) BuildControl(*child, w);
    w->show();
}

void WindowView::ControlChanged(Control& c) {
    if (events_running_ == 0) {
        Sync(c);
        return;
    }
    if (std::find(changed_.begin(), changed_.end(), &c) == changed_.end()) changed_.push_back(&c);
    // Should the event open a modal box, its loop brings the window up to date behind it.
    // A zero timer rather than a posted call: posting wakes the loop with a system call,
    // and this runs before the event's frame is out.
    if (!sync_soon_.isActive()) sync_soon_.start(0, this);
}

void WindowView::SyncChanged() {
    sync_soon_.stop();
    // By index: a Sync that moves the focus can run an event of its own, whose changes
    // join this list and whose own flush may empty it under us.
    for (std::size_t i = 0; i < changed_.size(); ++i) Sync(*changed_[i]);
    changed_.clear();
}

void WindowView::Sync(Control& c) {
    const auto found = views_.find(&c);
    if (found != views_.end()) found->second->Sync();
}

void WindowView::BuildMenu(MenuItem& item, QMenu* menu) {
    if (item.IsSeparator()) {
        QAction* sep = menu->addSeparator();
        sep->setObjectName(QString::fromStdString(item.Name()));
        actions_[&item] = sep;
        return;
    }
    if (!item.Children().empty()) {
        QMenu* sub = menu->addMenu(QString::fromStdString(item.Caption()));
        sub->setObjectName(QString::fromStdString(item.Name()));
        menus_[&item] = sub;
        actions_[&item] = sub->menuAction();
        for (Control* child : item.Children()) BuildMenu(static_cast<MenuItem&>(*child), sub);
    } else {
        QAction* action = menu->addAction(QString::fromStdString(item.Caption()));
        action->setObjectName(QString::fromStdString(item.Name()));
        actions_[&item] = action;
        connect(action, &QAction::triggered, action, [this, &item] {
            input_([&item] { item.Click(); });
            SyncAction(item);  // Qt flips a checkable action by itself; the model decides
        });
    }
    item.observer = [this, &item](Control&) { SyncAction(item); };
    SyncAction(item);
}

void WindowView::SyncAction(MenuItem& item) {
    auto it = actions_.find(&item);
    if (it == actions_.end()) return;
    QAction* a = it->second;
    a->setText(QString::fromStdString(item.Caption()));
    a->setEnabled(item.Enabled());
    if (!menus_.count(&item) && !item.IsSeparator()) {
        a->setCheckable(item.Checked() || a->isCheckable());
        a->setChecked(item.Checked());
    }
}

QWidget* WindowView::WidgetFor(const std::string& name) const {
    auto it = views_.find(window_.Find(name));
    return it == views_.end() ? nullptr : it->second->Widget();
}

QAction* WindowView::ActionFor(const std::string& name) const {
    Control* c = window_.Find(name);
    auto it = actions_.find(c);
    return it == actions_.end() ? nullptr : it->second;
}

void WindowView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == sync_soon_.timerId())
        SyncChanged();
    else
        QMainWindow::timerEvent(event);
}

void WindowView::closeEvent(QCloseEvent* event) {
    if (on_close && !on_close()) return event->ignore();
    event->accept();
}

}  // namespace lumiroute::ui
