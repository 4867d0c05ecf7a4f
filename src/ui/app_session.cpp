#include "ui/app_session.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>

#include "ui/about_box.h"
#include "ui/show_directory_dialog.h"

namespace lumiroute::ui {

AppSession::AppSession(DmxInterface& dmx, HintPauseStyle* style) : host_(style), program_(dmx, host_) {
    auto input = [this](const std::function<void()>& event) { program_.Input(event); };
    view_ = std::make_unique<WindowView>(program_.Window, input);
    timers_ = std::make_unique<TimerDriver>(program_.Window, view_->Input());
    program_.TimerDue = [this](const Timer& timer) { return timers_->DueOf(timer); };
    host_.main_window = view_.get();
    host_.show_about = [this] { about_->exec(); };
    host_.show_options = [this] { options_->exec(); };
    view_->on_close = [this] {
        if (!program_.FormCloseQuery()) return false;
        program_.FormDestroy();
        return true;
    };
}

// The window is destroyed however the program ends.
AppSession::~AppSession() {
    program_.FormDestroy();
    // It asks the timers, which go before the program does.
    program_.TimerDue = nullptr;
}

void AppSession::Start() {
    program_.Input([this] { program_.Initialiesierung(); });
    about_ = new AboutBox(view_.get());
    options_ = new ShowDirectoryDialog(view_.get());
    // Aligned to the top of the work area, at its left edge.
    if (QScreen* screen = QGuiApplication::primaryScreen()) view_->move(screen->availableGeometry().topLeft());
    view_->show();
}

}  // namespace lumiroute::ui
