#include "ui/window_view.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimerEvent>
#include <algorithm>
#include <utility>

#include "ui/glyphs.h"
#include "ui/qt_style.h"

namespace lumiroute::ui {

namespace {

constexpr int kBorder = 5;

Qt::Alignment ToQtAlign(Align a) {
    switch (a) {
        case Align::Center: return Qt::AlignHCenter | Qt::AlignTop;
        case Align::Right: return Qt::AlignRight | Qt::AlignTop;
        default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

void SetColors(QWidget* w, const Control& c) {
    QPalette pal = w->palette();
    const QColor fg = ToQColor(c.font.color, Qt::black);
    pal.setColor(QPalette::WindowText, fg);
    pal.setColor(QPalette::Text, fg);
    pal.setColor(QPalette::ButtonText, fg);
    if (!c.Color.empty()) {
        const QColor bg = ToQColor(c.Color);
        pal.setColor(QPalette::Window, bg);
        pal.setColor(QPalette::Base, bg);
        pal.setColor(QPalette::Button, bg);
        w->setAutoFillBackground(true);
    }
    // The scene list is locked while a scene is edited, and the operator must see that:
    // a disabled list greys its text whatever its own colour, as the platform draws it.
    if (c.Kind() == ControlKind::ComboBox) {
        for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            pal.setColor(QPalette::Disabled, role, SystemColor("clGrayText"));
    }
    w->setPalette(pal);
}

}  // namespace

WindowView::WindowView(MainWindow& window, InputFn input) : window_(window) {
    input_ = [this, input = std::move(input)](const std::function<void()>& event) {
        ++events_running_;
        input(event);
        --events_running_;
        if (events_running_ == 0) SyncChanged();
    };
    setObjectName("Form1");
    setWindowTitle(QString::fromStdString(window.Form1.Caption()));
    setWindowIcon(WindowIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(ToQFont(window.Form1.font));

    // The 5-pixel border around the client area has the window's colour too.
    auto* frame = new QWidget(this);
    frame->setObjectName("Form1Frame");
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, ToQColor(window.Form1.Color, Qt::gray));
    frame->setPalette(pal);
    frame->setAutoFillBackground(true);
    frame->setFixedSize(window.Form1.Width + 2 * kBorder, window.Form1.Height + 2 * kBorder);
    client_ = new QWidget(frame);
    client_->setObjectName("Form1Client");
    client_->setGeometry(kBorder, kBorder, window.Form1.Width, window.Form1.Height);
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

    window.Form1.observer = [this](Control& c) { setEnabled(c.Enabled()); };
    setEnabled(window.Form1.Enabled());
    setFixedSize(sizeHint());
}

void WindowView::BuildControl(Control& c, QWidget* parent) {
    QWidget* w = nullptr;
    switch (c.Kind()) {
        case ControlKind::GroupBox: {
            auto* box = new QGroupBox(parent);
            w = box;
            break;
        }
        case ControlKind::Panel: {
            auto* panel = new QFrame(parent);
            panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
            panel->setLineWidth(1);
            w = panel;
            break;
        }
        case ControlKind::Label:
        case ControlKind::StaticText: {
            auto* label = new QLabel(parent);
            label->setAlignment(ToQtAlign(c.Alignment));
            label->setWordWrap(c.WordWrap);
            if (c.Kind() == ControlKind::StaticText) {
                label->setFrameStyle(c.Frame == "soft" ? QFrame::StyledPanel | QFrame::Plain
                                                       : QFrame::Panel | QFrame::Sunken);
                label->setAlignment(Qt::AlignCenter);
            }
            w = label;
            break;
        }
        case ControlKind::SpeedButton: w = new SpeedButtonWidget(static_cast<SpeedButton&>(c), input_, parent); break;
        case ControlKind::ScrollBar: {
            auto& model = static_cast<ScrollBar&>(c);
            auto* bar =
                new QScrollBar(model.Orientation == ScrollKind::Vertical ? Qt::Vertical : Qt::Horizontal, parent);
            bar->setRange(model.Min(), model.Max());
            bar->setSingleStep(model.SmallChange);
            bar->setPageStep(model.LargeChange);
            bar->setValue(model.Position());
            bar->setFocusPolicy(Qt::StrongFocus);
            connect(bar, &QScrollBar::valueChanged, bar, [this, &model](int v) {
                if (v != model.Position()) input_([&model, v] { model.SetPosition(v); });
            });
            w = bar;
            break;
        }
        case ControlKind::SpinEdit: w = new SpinEditWidget(static_cast<SpinEdit&>(c), input_, parent); break;
        case ControlKind::ComboBox: {
            auto& model = static_cast<ComboBox&>(c);
            auto* combo = new QComboBox(parent);
            for (const std::string& item : model.Items) combo->addItem(QString::fromStdString(item));
            connect(combo, &QComboBox::activated, combo,
                    [this, &model](int index) { input_([&model, index] { model.Select(index); }); });
            w = combo;
            break;
        }
        case ControlKind::Image: w = new PadWidget(static_cast<ImagePad&>(c), input_, parent); break;
        case ControlKind::Shape: w = new ShapeWidget(static_cast<Shape&>(c), parent); break;
        default: return;
    }
    if (w->objectName().isEmpty()) w->setObjectName(QString::fromStdString(c.Name()));
    w->setGeometry(c.Left(), c.Top(), c.Width, c.Height);
    w->setFont(ToQFont(c.font));
    w->setCursor(ToQCursor(c.Cursor));
    SetColors(w, c);
    widgets_[&c] = w;
    c.observer = [this](Control& changed) { ControlChanged(changed); };
    Sync(c);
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
    const auto found = widgets_.find(&c);
    if (found == widgets_.end()) return;
    QWidget* w = found->second;
    const QString caption = QString::fromStdString(c.Caption());
    switch (c.Kind()) {
        case ControlKind::GroupBox: static_cast<QGroupBox*>(w)->setTitle(caption); break;
        case ControlKind::Label:
        case ControlKind::StaticText: {
            auto* label = static_cast<QLabel*>(w);
            label->setText(caption);
            // Labels size themselves to their text like the platform's auto-sized
            // labels, growing away from their alignment edge, never below their width.
            const QSize hint = label->sizeHint();
            int width = c.Width, height = c.Height;
            if (c.Kind() == ControlKind::Label) {
                if (!c.WordWrap) width = std::max(width, hint.width());
                if (height == 0) height = c.WordWrap ? label->heightForWidth(width) : hint.height();
            }
            int left = c.Left();
            if (width > c.Width && c.Width > 0) {
                if (c.Alignment == Align::Right) left -= width - c.Width;
                if (c.Alignment == Align::Center) left -= (width - c.Width) / 2;
            }
            label->setGeometry(left, c.Top(), width, height);
            break;
        }
        case ControlKind::SpeedButton: static_cast<SpeedButtonWidget*>(w)->Sync(); break;
        case ControlKind::SpinEdit: static_cast<SpinEditWidget*>(w)->Sync(); break;
        case ControlKind::ScrollBar: {
            auto& model = static_cast<ScrollBar&>(c);
            auto* bar = static_cast<QScrollBar*>(w);
            if (bar->value() != model.Position()) {
                QSignalBlocker block(bar);
                bar->setValue(model.Position());
            }
            break;
        }
        case ControlKind::ComboBox: {
            auto* combo = static_cast<QComboBox*>(w);
            QSignalBlocker block(combo);
            combo->setCurrentIndex(static_cast<ComboBox&>(c).ItemIndex());
            break;
        }
        case ControlKind::Shape:
            w->move(c.Left(), c.Top());
            w->raise();
            break;
        default: break;
    }
    if (c.Kind() != ControlKind::Label && c.Kind() != ControlKind::StaticText && c.Kind() != ControlKind::Shape &&
        c.Kind() != ControlKind::SpeedButton && c.Kind() != ControlKind::SpinEdit)
        w->setGeometry(c.Left(), c.Top(), c.Width, c.Height);
    w->setEnabled(c.Enabled());
    w->setToolTip(c.ShowHint ? QString::fromStdString(c.Hint()) : QString());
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
    Control* c = window_.Find(name);
    auto it = widgets_.find(c);
    return it == widgets_.end() ? nullptr : it->second;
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
