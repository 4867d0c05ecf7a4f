// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app_session.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTimer>

#include <QAction>
#include <QMenu>
#include <QRandomGenerator>
#include <QShortcut>
#include <iostream>

#include "base/file_read.h"
#include "base/ipv4_interfaces.h"
#include "shell/rig_file.h"
#include "ui/about_box.h"
#include "ui/beat_dialog.h"
#include "ui/rig_dialog.h"
#include "ui/show_directory_dialog.h"
#include "ui/stage_view.h"
#include "ui/web_remote_dialog.h"

namespace lumiroute::ui {

RemoteSettings ReadRemoteSettings(Settings& settings) {
    RemoteSettings remotes;
    remotes.osc = remote::ReadOscSettings(settings);
    remotes.web = web::ReadWebSetting(settings);
    return remotes;
}

AppSession::AppSession(DmxInterface& dmx, HintPauseStyle* style, RemoteSettings remotes)
    : remotes_(std::move(remotes)), host_(style), program_(dmx, held_host_) {
    host_.show_about = [this] { ShowDialog(about_, [](QWidget* parent) { return new AboutBox(parent); }); };
    host_.show_options = [this] {
        ShowDialog(options_, [](QWidget* parent) { return new ShowDirectoryDialog(parent); });
    };
    rig_file_ = ConfigFilePath("rig.conf");
    program_.ScannerRig.SetRig(ReadRigFile(rig_file_, std::cerr));  // before start-up: its first frame carries the rig
    program_.ScannerRig.OnToggleChanged = [this](int slot, bool) {
        if (rig_file_.empty()) return;
        const std::string problem = SaveRigFile(rig_file_, program_.ScannerRig.State(), slot);
        if (!problem.empty()) std::cerr << "lumiroute: rig file not written: " << problem << std::endl;
    };
    // Opened once the click is over, so that the dialog's OK is an event of its own.
    rig_dialog_soon_.setSingleShot(true);
    rig_dialog_soon_.setInterval(0);
    QObject::connect(&rig_dialog_soon_, &QTimer::timeout, [this] { ShowRigDialog(); });
    program_.Window.Get<MenuItem>("Scanner1").OnClick = [this] { rig_dialog_soon_.start(); };
    program_.Window.Get<MenuItem>("Buehnenansicht1").OnClick = [this] { ShowStageView(); };
    // ---- the beat clock ----
    program_.Window.Get<MenuItem>("Takt1").OnClick = [this] { ShowBeatDialog(); };
    beat_lamp_ = std::make_unique<BeatLampTimer>(program_.Beats);
    beat_lamp_->watched = [this] { return BeatLampWatched(); };
}

// The window is destroyed however the program ends.
AppSession::~AppSession() {
    // ---- the beat clock: no report comes in once the program is ending ----
    beat_devices_.reset();
    if (beat_event_end_ != 0) program_.UnlistenEventEnd(beat_event_end_);
    beat_lamp_->watched = nullptr;
    beat_lamp_->Recheck();
    program_.Beats.OnSourceChosen = nullptr;
    program_.Beats.OnOperatorTempo = nullptr;
    // The remote listens to the window's models, which it leaves first.
    web_remote_.reset();
    web_.reset();
    osc_.reset();
    remote_.reset();
    program_.FormDestroy();
    // It asks the timers, which go before the program does.
    program_.TimerDue = nullptr;
    program_.Now = nullptr;
    program_.WireTime = nullptr;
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

void AppSession::RunStartStages() {
    if (stages_run_) return;
    stages_run_ = true;
    // No timer runs during the start-up stages: one they enable counts from when the
    // driver takes it over, a moment later.
    program_.Input([this] { program_.Initialiesierung(); });
}

void AppSession::Start() {
    RunStartStages();
    // The window does not exist yet, so the warning box comes, and must be answered,
    // before the window is there to take input.
    held_host_.Release(tracked_host_);
    // A signal while the start-up warning was open: the program ends without a window.
    if (Terminating()) return;
    WindowView& view = View();
    timers_ = std::make_unique<TimerDriver>(program_.Window, view.Input());
    program_.TimerDue = [this](const Timer& timer) { return timers_->DueOf(timer); };
    // Steps in beats: the clock's "now" and the exact time of a beat on the wire.
    program_.Now = [this] { return timers_->NowExact(); };
    program_.WireTime = [this](double ms) { return timers_->OnSteadyClock(ms); };
    // Aligned to the top of the work area, at its left edge.
    if (QScreen* screen = QGuiApplication::primaryScreen()) view.move(screen->availableGeometry().topLeft());
    view.show();
    StartWebRemote();
    StartOsc();
    StartBeat();
}

// ---- the beat clock ----

void AppSession::StartBeat() {
    const DmxTime origin = timers_->Origin();
    beat_devices_ = std::make_unique<BeatDevices>(program_, beat_settings_, beat_loaders_, origin, std::cerr);
    program_.Beats.OnSourceChosen = [this](BeatSource source) { beat_devices_->Chosen(source); };
    program_.Beats.OnOperatorTempo = [this](double bpm, double t, double beat) {
        beat_devices_->OperatorTempo(bpm, t, beat);
    };
    // A remote's client that arrives with a command, or leaves, or the window locked.
    beat_event_end_ = program_.ListenEventEnd([this] { beat_lamp_->Recheck(); });
    if (web_remote_) web_remote_->on_clients_changed = [this] { beat_lamp_->Recheck(); };
    // The tap key, wherever the focus is in the window but in a field that takes text.
    auto* tap = new QShortcut(QKeySequence(QChar(BeatPanel::kTapKey)), view_.get());
    QObject::connect(tap, &QShortcut::activated, view_.get(),
                     [this] { program_.Input([this] { program_.Beats.Tap(); }); });
    beat_devices_->Start();
}

bool AppSession::BeatLampWatched() const {
    if (beat_dialog_ && beat_dialog_->isVisible()) return true;
    if (web_remote_ && web_remote_->Clients() > 0) return true;
    return osc_ && osc_->Server().Clients() > 0;
}

void AppSession::ShowBeatDialog() {
    if (!beat_dialog_) {
        beat_dialog_ = new BeatDialog(program_.Beats, view_->Input(), view_.get());
        beat_dialog_->on_visibility = [this] { beat_lamp_->Recheck(); };
    }
    beat_dialog_->show();
    beat_dialog_->raise();
    beat_dialog_->activateWindow();
}

remote::RemoteCore& AppSession::Remote() {
    if (!remote_) remote_ = std::make_unique<remote::RemoteCore>(program_, modal_);
    return *remote_;
}

void AppSession::StartWebRemote() {
    // A new last entry of the help menu; no entry before it moves.
    if (QAction* help = View().ActionFor("Hilfe1"); help && help->menu()) {
        QAction* entry = help->menu()->addAction("Fernbedienung im &Browser...");
        entry->setObjectName("WebRemote1");
        QObject::connect(entry, &QAction::triggered, view_.get(), [this] { ShowWebRemoteDialog(); });
    }
    const web::WebSetting& setting = remotes_.web;
    if (!setting.problem.empty()) {
        std::cerr << setting.problem << std::endl;
        web_problem_ = QString::fromStdString(setting.problem);
    }
    if (!setting.listen) return;
    std::string code = setting.code;
    if (code.empty()) {
        auto random = [] { return QRandomGenerator::system()->generate(); };
        code = web::MakePairingCode(random);
    }
    web_ = std::make_unique<WebServer>(*setting.listen, code);
    QString error;
    if (!web_->Listen(error)) {
        const QString where =
            QString::fromStdString(setting.listen->address) + ":" + QString::number(setting.listen->port);
        web_problem_ = "Der Port " + where + " ist nicht zu haben: " + error;
        std::cerr << "lumiroute: web remote off, cannot listen on " << where.toStdString() << ": "
                  << error.toStdString() << std::endl;
        web_.reset();
        return;
    }
    web_remote_ = std::make_unique<WebRemote>(*web_, Remote());
}

void AppSession::ShowWebRemoteDialog() {
    if (!web_dialog_) web_dialog_ = new WebRemoteDialog(web_.get(), web_problem_, view_.get());
    web_dialog_->show();
    web_dialog_->raise();
    web_dialog_->activateWindow();
}

void AppSession::StartOsc() {
    const remote::OscSettings& settings = remotes_.osc;
    if (!settings.problem.empty()) {
        std::cerr << "lumiroute: OSC remote off: " << settings.problem << std::endl;
        return;
    }
    if (!settings.enabled) return;
    std::vector<remote::Cidr> allow =
        settings.allow.empty() ? remote::DefaultAllow(settings.address, BroadcastInterfaces()) : settings.allow;
    osc_ = std::make_unique<OscSocket>(Remote(), settings, std::move(allow));
    std::string problem;
    if (osc_->Listen(problem)) return;
    const std::string where = remote::FormatAddress(settings.address) + ":" + std::to_string(settings.port);
    osc_.reset();
    std::cerr << "lumiroute: OSC remote off: cannot listen on " << where << ": " << problem << std::endl;
    tracked_host_.ShowWarning("OSC-Fernsteuerung: " + where +
                              " ist nicht verf\xC3\xBC"
                              "gbar.");
}

void AppSession::ShowRigDialog() {
    // Asked for just before the program began to end: no dialog any more.
    if (Terminating()) return;
    const RigForm form = RigFormOf(program_.ScannerRig.State(), AddressFieldValues(program_.Window));
    RigDialog dialog(form, view_.get());
    {
        remote::DeskModal::Scope open(modal_);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    const RigSettings settings = RigSettingsOf(dialog.Form());
    program_.Input([&] { program_.ScannerRig.SetRig(settings); });
    if (remote_) remote_->Feed().Recheck();
    if (stage_view_ && stage_view_->isVisible()) stage_view_->FrameChanged();
    if (rig_file_.empty()) return;
    const std::string problem = SaveRigFile(rig_file_, program_.ScannerRig.State());
    if (!problem.empty()) tracked_host_.ShowWarning("Die Scanner-Einstellungen wurden nicht gespeichert:\n" + problem);
}

void AppSession::ShowStageView() {
    if (!stage_view_) stage_view_ = new StageView(program_.Output, program_.Window, view_.get());
    stage_view_->show();
    stage_view_->raise();
    stage_view_->activateWindow();
}

void AppSession::ShowDialog(QPointer<QDialog>& dialog, const std::function<QDialog*(QWidget*)>& make) {
    // Owned by the window, as its child.
    if (!dialog) dialog = make(view_.get());
    dialog->exec();
}

}  // namespace lumiroute::ui
