// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/midi_port.h"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace lumiroute::ui {
namespace {

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

RtMidi::Api ApiOf(remote::MidiApi api) {
    if (api == remote::MidiApi::Alsa) return RtMidi::LINUX_ALSA;
    if (api == remote::MidiApi::Jack) return RtMidi::UNIX_JACK;
    // A desktop's MIDI is the ALSA sequencer; without its device, JACK is all there is.
    return access("/dev/snd/seq", R_OK | W_OK) == 0 ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

std::vector<std::string> Names(RtMidi& midi) {
    std::vector<std::string> names;
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(midi.getPortName(i));
    return names;
}

}  // namespace

bool IsMidiClockMessage(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return false;
    const std::uint8_t status = bytes[0];
    return status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC || status == 0xF2;
}

int MatchMidiPort(const std::vector<std::string>& ports, const std::string& name) {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (ports[i] == name) return static_cast<int>(i);
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (ports[i].starts_with(name)) return static_cast<int>(i);
    return -1;
}

MidiPort::MidiPort(MidiPortOptions options) : options_(std::move(options)), wanted_(options_.name) {
    again_.setSingleShot(true);
    again_.setInterval(0);
    connect(&again_, &QTimer::timeout, this, [this] { Drain(); });
}

MidiPort::~MidiPort() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void MidiPort::Start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void MidiPort::Choose(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        wanted_ = name;
        rescan_ = true;
    }
    wake_.notify_all();
}

void MidiPort::Send(std::vector<std::uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        if (!connected_ || bytes.empty()) return;
        if (outgoing_.size() >= kQueueLimit) return;
        outgoing_.push_back(std::move(bytes));
    }
    wake_.notify_all();
}

void MidiPort::Send(const std::vector<std::vector<std::uint8_t>>& messages) {
    if (messages.empty()) return;
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return;
        for (const auto& m : messages)
            if (!m.empty() && outgoing_.size() < kQueueLimit) outgoing_.push_back(m);
    }
    wake_.notify_all();
}

bool MidiPort::Connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

std::string MidiPort::Api() const {
    std::lock_guard lock(mutex_);
    return api_;
}

std::string MidiPort::Problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

std::uint64_t MidiPort::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void MidiPort::Post(std::function<void()> call) {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        post = !posted_;
        posted_ = true;
    }
    if (post) Wake();
}

void MidiPort::Wake() {
    // A queued call of the zero timer's slot: it starts on the window's thread, which
    // then drains.
    QMetaObject::invokeMethod(&again_, "start", Qt::QueuedConnection);
}

void MidiPort::Run() {
    const RtMidi::Api api = ApiOf(options_.api);
    const RtMidiErrorCallback on_error = [](RtMidiError::Type type, const std::string& text, void* self) {
        OnError(static_cast<int>(type), text, self);
    };
    try {
        in_ = std::make_unique<RtMidiIn>(api, options_.client);
        in_->setErrorCallback(on_error, this);
        // Clock bytes are what the beat source wants; system exclusive and active
        // sensing are nobody's.
        in_->ignoreTypes(true, false, true);
        in_->setCallback(&MidiPort::OnInput, this);
        out_ = std::make_unique<RtMidiOut>(api, options_.client);
        out_->setErrorCallback(on_error, this);
    } catch (const RtMidiError& error) {
        in_.reset();
        out_.reset();
        std::cerr << "lumiroute: MIDI off: " << error.getMessage() << std::endl;
        std::lock_guard lock(mutex_);
        problem_ = api == RtMidi::LINUX_ALSA ? "kein ALSA-Sequencer" : "kein JACK";
        return;
    }
    {
        std::lock_guard lock(mutex_);
        api_ = api == RtMidi::LINUX_ALSA ? "alsa" : "jack";
    }
    auto next_scan = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (rescan_ || std::chrono::steady_clock::now() >= next_scan) {
            rescan_ = false;
            lock.unlock();
            Scan();
            lock.lock();
            next_scan = std::chrono::steady_clock::now() + kScanInterval;
            continue;
        }
        if (!outgoing_.empty()) {
            std::deque<std::vector<std::uint8_t>> batch;
            batch.swap(outgoing_);
            lock.unlock();
            if (out_->isPortOpen())
                for (const auto& m : batch) out_->sendMessage(&m);
            lock.lock();
            continue;
        }
        wake_.wait_until(lock, next_scan);
    }
    lock.unlock();
    // No callback may run once the object behind it goes.
    in_->cancelCallback();
    in_.reset();
    out_.reset();
}

void MidiPort::Scan() {
    std::string wanted;
    {
        std::lock_guard lock(mutex_);
        wanted = wanted_;
    }
    std::vector<std::string> ins = Names(*in_);
    std::vector<std::string> outs = Names(*out_);
    std::vector<std::string> all = ins;
    for (const std::string& name : outs)
        if (std::find(all.begin(), all.end(), name) == all.end()) all.push_back(name);
    if (all != last_ports_) {
        last_ports_ = all;
        Post([this, all] {
            if (on_ports) on_ports(all);
        });
    }
    if (!in_port_.empty()) {
        const bool still_there = std::find(ins.begin(), ins.end(), in_port_) != ins.end();
        const bool still_wanted = MatchMidiPort({in_port_}, wanted) == 0;
        if (still_there && still_wanted) return;
        if (!still_there) std::cerr << "lumiroute: MIDI controller gone: " << in_port_ << std::endl;
        Disconnect();
    }
    const int in_index = MatchMidiPort(ins, wanted);
    if (in_index < 0) return;
    Connect(in_index, MatchMidiPort(outs, wanted), ins);
}

void MidiPort::Connect(int in_index, int out_index, const std::vector<std::string>& ins) {
    last_error_.clear();
    in_->openPort(static_cast<unsigned>(in_index), "in");
    if (!in_->isPortOpen()) {
        std::lock_guard lock(mutex_);
        problem_ = "Port nicht zu öffnen: " + last_error_;
        return;
    }
    in_port_ = ins[static_cast<std::size_t>(in_index)];
    if (out_index >= 0) {
        out_->openPort(static_cast<unsigned>(out_index), "out");
        out_port_ = out_->isPortOpen() ? out_->getPortName(static_cast<unsigned>(out_index)) : std::string();
    }
    {
        std::lock_guard lock(mutex_);
        connected_ = true;
        problem_.clear();
    }
    std::cerr << "lumiroute: MIDI controller " << in_port_ << (out_port_.empty() ? " (no output)" : "") << std::endl;
    Post([this, port = in_port_] {
        if (on_connection) on_connection(true, port);
    });
}

void MidiPort::Disconnect() {
    in_->closePort();
    out_->closePort();
    const std::string port = in_port_;
    in_port_.clear();
    out_port_.clear();
    {
        std::lock_guard lock(mutex_);
        connected_ = false;
        outgoing_.clear();
    }
    Post([this, port] {
        if (on_connection) on_connection(false, port);
    });
}

void MidiPort::OnInput(double, std::vector<unsigned char>* bytes, void* self) {
    if (bytes && !bytes->empty()) static_cast<MidiPort*>(self)->Arrived(*bytes);
}

void MidiPort::OnError(int type, const std::string& text, void* self) {
    auto* port = static_cast<MidiPort*>(self);
    // A JACK server that is not there yet shows as an empty port list, again at every
    // scan: said once.
    if (text == port->last_error_) return;
    port->last_error_ = text;
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
    std::cerr << "lumiroute: MIDI: " << text << std::endl;
}

void MidiPort::Arrived(const std::vector<unsigned char>& bytes) {
    MidiMessage message{{bytes.begin(), bytes.end()}, SteadyNs()};
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        // The oldest go: a fader's latest position is the one that counts.
        if (incoming_.size() >= kQueueLimit) {
            incoming_.pop_front();
            ++dropped_;
        }
        incoming_.push_back(std::move(message));
        post = !posted_;
        posted_ = true;
    }
    if (post) Wake();
}

void MidiPort::Drain() {
    // A flood must not hold the window: past a batch, or past its time, the rest waits
    // for the next turn of the event loop, after whatever else is waiting.
    const auto started = std::chrono::steady_clock::now();
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard lock(mutex_);
        calls.swap(calls_);
    }
    for (const auto& call : calls) call();
    std::vector<remote::MidiMessage> batch;
    auto hand_on = [&] {
        if (!batch.empty() && on_messages) on_messages(batch);
        batch.clear();
    };
    for (int n = 0;; ++n) {
        MidiMessage message;
        {
            std::lock_guard lock(mutex_);
            if (incoming_.empty()) {
                if (calls_.empty()) {
                    posted_ = false;
                } else if (!again_.isActive()) {
                    again_.start();
                }
                break;
            }
            if (n == kBatch || std::chrono::steady_clock::now() - started >= kBatchTime) {
                if (!again_.isActive()) again_.start();
                break;
            }
            message = std::move(incoming_.front());
            incoming_.pop_front();
        }
        if (IsMidiClockMessage(message.bytes)) {
            // What came before it runs first.
            hand_on();
            if (on_clock) on_clock(message);
        } else {
            batch.push_back({std::move(message.bytes)});
        }
    }
    hand_on();
}

}  // namespace lumiroute::ui
