#include "ui/app_session.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>

#include "ui/about_box.h"
#include "ui/show_directory_dialog.h"

namespace lumiroute::ui {

AppSession::AppSession(DmxInterface& dmx, HintPauseStyle* style) : host_(style), program_(dmx, host_) {
    host_.show_about = [this] { ShowDialog(about_, [](QWidget* parent) { return new AboutBox(parent); }); };
    host_.show_options = [this] {
        ShowDialog(options_, [](QWidget* parent) { return new ShowDirectoryDialog(parent); });
    };
}

// The window is destroyed however the program ends.
AppSession::~AppSession() {
    program_.FormDestroy();
    // It asks the timers, which go before the program does.
    program_.TimerDue = nullptr;
}

WindowView& AppSession::View() {
    if (view_) return *view_;
    auto input = [this](const std::function<void()>& event) { program_.Input(event); };
    view_ = std::make_unique<WindowView>(program_.Window, input);
    host_.main_window = view_.get();
    view_->on_close = [this] {
        if (!program_.FormCloseQuery()) return false;
        program_.FormDestroy();
        return true;
    };
    return *view_;
}

void AppSession::Start() {
    // No timer runs during the start-up stages: one they enable counts from when the
    // driver takes it over, a moment later.
    program_.Input([this] { program_.Initialiesierung(); });
    // A signal while the start-up warning was open: the program ends without a window.
    if (Terminating()) return;
    WindowView& view = View();
    timers_ = std::make_unique<TimerDriver>(program_.Window, view.Input());
    program_.TimerDue = [this](const Timer& timer) { return timers_->DueOf(timer); };
    // Aligned to the top of the work area, at its left edge.
    if (QScreen* screen = QGuiApplication::primaryScreen()) view.move(screen->availableGeometry().topLeft());
    view.show();
}

void AppSession::ShowDialog(QPointer<QDialog>& dialog, const std::function<QDialog*(QWidget*)>& make) {
    // Owned by the window, as its child.
    if (!dialog) dialog = make(view_.get());
    dialog->exec();
}

}  // namespace lumiroute::ui
