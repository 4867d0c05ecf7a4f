// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One running program: the logic, its Qt host, the drawn window and its timers,
// assembled in the order the program starts. The start-up stages run on the models
// alone, and may run before the application exists, so the first frame is on the wire
// while Qt still connects to the display; the window then draws the state they left.

#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "base/settings.h"
#include "beat/midi_clock.h"
#include "dmx/dmx_interface.h"
#include "remote/desk_modal.h"
#include "remote/midi_mapping.h"
#include "remote/midi_settings.h"
#include "remote/osc_settings.h"
#include "remote/remote_core.h"
#include "remote/web_setting.h"
#include "shell/held_host.h"
#include "shell/program.h"
#include "ui/beat_devices.h"
#include "ui/osc_socket.h"
#include "ui/qt_host.h"
#include "ui/qt_style.h"
#include "ui/timer_driver.h"
#include "ui/web_remote.h"
#include "ui/web_server.h"
#include "ui/window_view.h"

namespace lumiroute::ui {

class StageView;
class MidiDialog;
class MidiPort;
class BeatDialog;
class BeatLampTimer;

// What the settings file says about the remotes; both off by default.
struct RemoteSettings {
    remote::OscSettings osc;
    web::WebSetting web;
    remote::MidiSettings midi;
};
// Declares the remotes' keys in `settings` and reads their lines.
RemoteSettings ReadRemoteSettings(Settings& settings);

class AppSession {
public:
    // `style` is the application's style, whose hint pause start-up sets (it may come
    // later, by SetStyle, but before Start); `remotes` says which remotes Start turns on.
    // Nothing here needs the application yet.
    AppSession(DmxInterface& dmx, HintPauseStyle* style, RemoteSettings remotes = {});
    ~AppSession();
    void SetStyle(HintPauseStyle* style) { host_.SetStyle(style); }

    // The window's creation handler, needing no application: what it asks of the
    // platform waits for Start. Start runs it when nobody has.
    void RunStartStages();
    // What the start-up stages asked of the platform (their warning box, answered
    // before the window takes input), then the window built from the models and
    // shown, and its timers running. The two small dialogs are made when first shown:
    // they hold no state, and making them would only delay the window.
    void Start();

    // Ends every modal box and dialog that is open and answers every later one at once
    // with its cancel, so whatever handler is running finishes; the caller then leaves
    // the main loop.
    void Terminate() { host_.Terminate(); }
    bool Terminating() const { return host_.Terminating(); }

    Program& Logic() { return program_; }
    // Built on first use: before Start, the window as created, ahead of the start-up.
    WindowView& View();
    void Input(const std::function<void()>& event) { program_.Input(event); }
    // The remote core every remote transport shares, made on first use.
    remote::RemoteCore& Remote();

    // The web remote's server; null while it is off.
    WebServer* Web() const { return web_.get(); }

    // Where the rig's settings are written back: each toggle of a following rig, and the
    // rig dialog's OK. The program's own file unless told otherwise; empty writes nothing.
    void KeepRigFile(std::filesystem::path path) { rig_file_ = std::move(path); }

    // ---- the beat clock ----
    // What lumiroute.conf says of the beat clock, and how its devices start; before Start.
    void SetBeatSettings(BeatSettings settings) { beat_settings_ = std::move(settings); }
    void SetBeatLoaders(BeatDeviceLoaders loaders) { beat_loaders_ = std::move(loaders); }
    BeatDevices* Devices() const { return beat_devices_.get(); }
    BeatLampTimer& BeatLamp() { return *beat_lamp_; }

private:
    void StartWebRemote();
    void ShowWebRemoteDialog();
    void ShowDialog(QPointer<QDialog>& dialog, const std::function<QDialog*(QWidget*)>& make);
    // The OSC remote, when the settings file turns it on.
    void StartOsc();
    void ShowRigDialog();
    void ShowStageView();

    const RemoteSettings remotes_;
    QtHost host_;
    // The logic's boxes pass through here, so that the remote knows when one is open.
    remote::DeskModal modal_;
    remote::ModalTrackingHost tracked_host_{host_, modal_};
    // Until Start, the platform may not exist yet.
    HeldHost held_host_;
    Program program_;
    bool stages_run_ = false;
    std::unique_ptr<remote::RemoteCore> remote_;
    std::unique_ptr<OscSocket> osc_;
    std::unique_ptr<WindowView> view_;
    std::unique_ptr<TimerDriver> timers_;
    // Owned by the window, as its children.
    QPointer<QDialog> about_;
    QPointer<QDialog> options_;
    QPointer<QDialog> web_dialog_;
    QPointer<StageView> stage_view_;
    std::filesystem::path rig_file_;
    std::unique_ptr<WebServer> web_;
    std::unique_ptr<WebRemote> web_remote_;
    QString web_problem_;  // why the web remote is off although the settings ask for it
    // The rig dialog, once the menu's click is over.
    QTimer rig_dialog_soon_;

    // ---- MIDI controller
public:
private:
    // Starts the port, the first time with `name`; the mapping with it.
    void StartMidi(const std::string& name);
    void ShowMidiDialog();
    void RefreshMidiDialog();
    void FlushMidi();
    std::unique_ptr<MidiPort> midi_;
    std::unique_ptr<remote::MidiSession> midi_map_;
    std::string midi_conf_text_;  // the file as read or last written, for its rewrite
    MidiClock midi_clock_;
    bool midi_clock_heard_ = false;
    int midi_feed_key_ = 0;
    QTimer midi_wake_;                     // aimed at the mapping's next due lamps
    std::unique_ptr<QObject> midi_learn_;  // watches the desk's clicks while learning
    std::vector<std::string> midi_ports_;
    std::string midi_status_;
    QTimer midi_soon_;  // lamps once the event that lit them is over
    QPointer<MidiDialog> midi_dialog_;
    // ---- the beat clock ----
    void StartBeat();
    void ShowBeatDialog();
    bool BeatLampWatched() const;
    BeatSettings beat_settings_;
    BeatDeviceLoaders beat_loaders_ = BeatDeviceLoaders::Modules();
    std::unique_ptr<BeatDevices> beat_devices_;
    std::unique_ptr<BeatLampTimer> beat_lamp_;
    QPointer<BeatDialog> beat_dialog_;
    int beat_event_end_ = 0;
};

}  // namespace lumiroute::ui
