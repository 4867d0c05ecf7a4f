// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A MIDI controller's input and output port through RtMidi, on a thread of its own.
//
// The device thread owns the RtMidi objects: it looks at the system's port list every
// couple of seconds, opens the controller's ports when they are there (a controller
// plugged in while the program runs), closes them when they have gone (one stderr
// line), and sends what the window's thread queued for the controller. Messages arrive
// on RtMidi's own thread (JACK's process callback, ALSA's reader), are stamped on the
// steady clock there and queued; the window's thread takes them in batches, as the OSC
// socket reads its datagrams, so that a flood never holds the window.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/midi_mapping.h"
#include "remote/midi_settings.h"

class RtMidiIn;
class RtMidiOut;

namespace lumiroute::ui {

struct MidiPortOptions {
    std::string name;  // the port's name or the start of it; empty: only the port list
    // Default: the ALSA sequencer where there is one, else JACK.
    remote::MidiApi api = remote::MidiApi::Default;
    std::string client = "Lumiroute";
};

struct MidiMessage {
    std::vector<std::uint8_t> bytes;
    std::int64_t steady_ns = 0;  // arrival on std::chrono::steady_clock
};

// True for the real-time bytes the MIDI clock is made of: clock, start, continue, stop,
// and the song position pointer.
bool IsMidiClockMessage(const std::vector<std::uint8_t>& bytes);

// Of `ports`, the index of the one called `name`, else of the first whose name starts
// with it; -1 when none does (or `name` is empty).
int MatchMidiPort(const std::vector<std::string>& ports, const std::string& name);

class MidiPort : public QObject {
public:
    explicit MidiPort(MidiPortOptions options);
    ~MidiPort() override;
    MidiPort(const MidiPort&) = delete;
    MidiPort& operator=(const MidiPort&) = delete;

    // On the window's thread: the messages the controller sent (clock bytes excepted),
    // in batches as they are taken; each clock byte with its arrival, in its place; the ports found or lost (`port`
    // names the input port); the port list whenever it changes.
    std::function<void(const std::vector<remote::MidiMessage>&)> on_messages;
    std::function<void(const MidiMessage&)> on_clock;
    std::function<void(bool connected, const std::string& port)> on_connection;
    std::function<void(const std::vector<std::string>& ports)> on_ports;

    // Starts the device thread; the callbacks are set by then.
    void Start();
    // Another controller (empty: none); taken up at the device thread's next turn.
    void Choose(const std::string& name);
    // Queued for the controller's input; dropped while no controller is connected.
    void Send(std::vector<std::uint8_t> bytes);
    void Send(const std::vector<std::vector<std::uint8_t>>& messages);

    bool Connected() const;
    // The API in use ("alsa" or "jack"), once the thread has made its objects.
    std::string Api() const;
    // What keeps it from working, in a few words; empty while all is well.
    std::string Problem() const;
    // Messages dropped because the window's thread fell too far behind.
    std::uint64_t Dropped() const;

    // Messages taken at one turn of the event loop: so many at most, and no more once
    // this long has passed.
    static constexpr int kBatch = 64;
    static constexpr std::chrono::microseconds kBatchTime{4000};
    // Messages held for the window's thread at most; past that the oldest are dropped.
    static constexpr std::size_t kQueueLimit = 4096;
    static constexpr std::chrono::milliseconds kScanInterval{2000};

private:
    void Run();
    void Scan();
    void Connect(int in_index, int out_index, const std::vector<std::string>& ins);
    void Disconnect();
    void Arrived(const std::vector<unsigned char>& bytes);
    void Drain();
    void Post(std::function<void()> call);
    void Wake();
    static void OnInput(double, std::vector<unsigned char>* bytes, void* self);
    static void OnError(int type, const std::string& text, void* self);

    const MidiPortOptions options_;

    mutable std::mutex mutex_;  // everything below up to the thread's own state
    std::condition_variable wake_;
    bool stop_ = false;
    bool rescan_ = true;
    std::string wanted_;
    std::deque<std::vector<std::uint8_t>> outgoing_;
    std::deque<MidiMessage> incoming_;
    std::deque<std::function<void()>> calls_;  // for the window's thread, before the messages
    bool posted_ = false;
    bool connected_ = false;
    std::uint64_t dropped_ = 0;
    std::string api_;
    std::string problem_;

    // The device thread's own.
    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<RtMidiOut> out_;
    std::string in_port_, out_port_;
    std::vector<std::string> last_ports_;
    std::string last_error_;

    QTimer again_;
    std::thread thread_;
};

}  // namespace lumiroute::ui
