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

#include <QEvent>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <sstream>
#include "base/atomic_write.h"
#include "base/file_read.h"
#include "base/ipv4_interfaces.h"
#include "remote/midi_profiles.h"
#include "shell/rig_file.h"
#include "ui/about_box.h"
#include "ui/midi_dialog.h"
#ifdef LUMIROUTE_HAVE_RTMIDI
#include "ui/midi_port.h"
#endif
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
    remotes.midi = remote::ReadMidiSettings(settings);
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
    program_.Window.Get<MenuItem>("MIDI1").OnClick = [this] { ShowMidiDialog(); };
    midi_soon_.setSingleShot(true);
    midi_soon_.setInterval(0);
    QObject::connect(&midi_soon_, &QTimer::timeout, [this] { FlushMidi(); });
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
    if (midi_learn_) qApp->removeEventFilter(midi_learn_.get());
    midi_.reset();
    if (midi_map_) Remote().Feed().Unlisten(midi_feed_key_);
    midi_map_.reset();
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
    if (!remotes_.midi.problem.empty()) std::cerr << remotes_.midi.problem << std::endl;
    if (!remotes_.midi.port.empty()) StartMidi(remotes_.midi.port);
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

// ---- MIDI controller

namespace {

remote::MidiSession::Millis MidiNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// While the learn waits for a click at the desk: the first press on one of the window's
// controls names the path, and the press goes on to the control as any click does.
class LearnClick : public QObject {
public:
    std::function<bool(const std::string&)> on_control;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || !on_control) return false;
        for (QObject* o = watched; o; o = o->parent())
            if (on_control(o->objectName().toStdString())) break;
        return false;
    }
};

}  // namespace

void AppSession::StartMidi(const std::string& name) {
#ifdef LUMIROUTE_HAVE_RTMIDI
    if (!midi_map_) {
        const std::filesystem::path conf = remote::MidiConfPath();
        {
            std::ifstream in(conf);
            std::ostringstream text;
            text << in.rdbuf();
            midi_conf_text_ = text.str();
        }
        midi_map_ = std::make_unique<remote::MidiSession>(
            Remote(), remote::ParseMidiConf(midi_conf_text_, conf.string(), std::cerr));
        midi_map_->OnMappingChanged = [this] {
            const std::string text = remote::WriteMidiConf(midi_map_->Mapping(), midi_conf_text_);
            const FileWrite written = WriteFileAtomically(
                remote::MidiConfPath().string(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
            if (written.Ok())
                midi_conf_text_ = text;
            else
                std::cerr << "lumiroute: midi.conf not written: error " << written.error << std::endl;
            midi_status_ = "gelernt";
            RefreshMidiDialog();
        };
        // Every change of the desk may light a pad: flushed once the event is over.
        midi_feed_key_ = Remote().Feed().Listen([this](const remote::Change&) {
            if (!midi_soon_.isActive()) midi_soon_.start();
        });
        midi_wake_.setSingleShot(true);
        midi_wake_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&midi_wake_, &QTimer::timeout, [this] { FlushMidi(); });
    }
    if (midi_) {
        midi_->Choose(name);
        return;
    }
    midi_ = std::make_unique<MidiPort>(MidiPortOptions{name, remotes_.midi.api});
    midi_->on_messages = [this](const std::vector<remote::MidiMessage>& batch) {
        // Outside any event, as a datagram of the OSC remote is.
        midi_map_->Receive(batch, MidiNow());
        FlushMidi();
    };
    midi_->on_clock = [this](const MidiMessage& message) {
        const auto word = midi_clock_.Receive(message.bytes, static_cast<double>(message.steady_ns) / 1e6);
        const bool stop = message.bytes[0] == 0xFC;
        if (word && (word->start || !midi_clock_heard_)) {
            midi_clock_heard_ = true;
            std::cerr << "lumiroute: MIDI clock at " << std::fixed << std::setprecision(1) << word->bpm << " BPM"
                      << std::endl;
        }
        if (stop && midi_clock_heard_ && midi_clock_.Latest()) {
            midi_clock_heard_ = false;
            std::cerr << "lumiroute: MIDI clock stopped at " << std::fixed << std::setprecision(3)
                      << midi_clock_.Latest()->bpm << " BPM" << std::endl;
        }
        // The clock's beat goes to the beat sources, which take it while "midi" is chosen;
        // a Start makes its beat a beat 1, so a scene playing in beats starts over there.
        if (word && beat_devices_) {
            const BeatReport report = MidiClock::Report(*word);
            const bool start = word->start;
            program_.Input([this, report, start] {
                if (start) program_.Beats.Resync();
                program_.Beats.Report(BeatSource::Midi, report, beat_devices_->ToMillis(report.steady_ns));
            });
        }
    };
    midi_->on_connection = [this](bool connected, const std::string& port) {
        midi_status_ = (connected ? "verbunden: " : "getrennt: ") + port;
        if (connected) midi_map_->Connect(MidiNow());
        FlushMidi();
        RefreshMidiDialog();
    };
    midi_->on_ports = [this](const std::vector<std::string>& ports) {
        midi_ports_ = ports;
        RefreshMidiDialog();
    };
    midi_->Start();
#else
    (void)name;
#endif
}

void AppSession::FlushMidi() {
#ifdef LUMIROUTE_HAVE_RTMIDI
    if (!midi_ || !midi_map_) return;
    const auto now = MidiNow();
    std::vector<std::vector<std::uint8_t>> out;
    for (remote::MidiMessage& m : midi_map_->Flush(now)) out.push_back(std::move(m.bytes));
    midi_->Send(out);
    if (const auto due = midi_map_->NextDue(now))
        midi_wake_.start(static_cast<int>(std::max<remote::MidiSession::Millis>(0, *due - now)));
    else
        midi_wake_.stop();
#endif
}

void AppSession::ShowMidiDialog() {
#ifndef LUMIROUTE_HAVE_RTMIDI
    tracked_host_.ShowWarning(
        "MIDI ist in diesem Programm nicht verf\xC3\xBC"
        "gbar.");
#else
    // The port list comes from a running port; with no controller named it only lists.
    if (!midi_) StartMidi({});
    if (!midi_dialog_) {
        midi_dialog_ = new MidiDialog(view_.get());
        midi_dialog_->on_choose = [this](const std::string& port) { StartMidi(port); };
        midi_dialog_->on_learn = [this](bool on) {
            midi_map_->Disarm();
            if (!on) {
                if (midi_learn_) qApp->removeEventFilter(midi_learn_.get());
                midi_learn_.reset();
                midi_status_.clear();
                RefreshMidiDialog();
                return;
            }
            auto learn = std::make_unique<LearnClick>();
            learn->on_control = [this](const std::string& control) {
                const auto path = remote::LearnPathOf(control);
                if (!path) return false;
                midi_map_->Arm(*path);
                midi_status_ = "Lernen: " + *path + " \xE2\x80\x93 jetzt das Element am Controller";
                RefreshMidiDialog();
                return true;
            };
            qApp->installEventFilter(learn.get());
            midi_learn_ = std::move(learn);
            midi_status_ = "Lernen: ein Bedienelement des Fensters anklicken";
            RefreshMidiDialog();
        };
        midi_dialog_->on_remove = [this](int row) { midi_map_->Remove(static_cast<std::size_t>(row), MidiNow()); };
        midi_dialog_->on_profile = [this](const std::string& profile) {
            remote::MidiMapping mapping = midi_map_->Mapping();
            mapping.profile = profile;
            midi_map_->SetMapping(std::move(mapping), MidiNow());
            midi_map_->OnMappingChanged();
            FlushMidi();
        };
    }
    RefreshMidiDialog();
    midi_dialog_->show();
    midi_dialog_->raise();
    midi_dialog_->activateWindow();
#endif
}

void AppSession::RefreshMidiDialog() {
    if (!midi_dialog_ || !midi_map_) return;
    // A learn that is over: no more clicks are watched.
    if (midi_learn_ && !midi_map_->Armed() && midi_status_ == "gelernt") {
        qApp->removeEventFilter(midi_learn_.get());
        midi_learn_.reset();
    }
    midi_dialog_->SetPorts(midi_ports_);
    QString status = QString::fromStdString(midi_status_);
#ifdef LUMIROUTE_HAVE_RTMIDI
    if (midi_ && !midi_->Problem().empty()) status = QString::fromStdString(midi_->Problem());
#endif
    midi_dialog_->SetStatus(status);
    std::vector<std::pair<std::string, std::string>> rows;
    for (const remote::MidiBinding& b : midi_map_->Resolved().bindings) rows.emplace_back(b.Element(), b.path);
    midi_dialog_->SetMappings(rows);
    std::vector<std::pair<std::string, std::string>> profiles;
    for (const remote::MidiProfile& p : remote::MidiProfiles()) profiles.emplace_back(p.name, p.title);
    midi_dialog_->SetProfiles(profiles, midi_map_->Mapping().profile);
    midi_dialog_->SetLearning(midi_learn_ != nullptr);
}

}  // namespace lumiroute::ui
