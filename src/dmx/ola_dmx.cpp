// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/ola_dmx.h"

#include <ola/DmxBuffer.h>
#include <ola/client/StreamingClient.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signal masks, which <csignal> need not declare

#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace lumiroute {

namespace {

// How long the destructor waits for the link thread. Only a connect to a daemon that
// accepts nothing takes longer (the kernel retries for minutes); that thread is let go
// rather than hang the program's exit.
constexpr std::chrono::seconds kStopTimeout{2};
// The link thread rechecks its state at least this often, whatever it was told.
constexpr std::chrono::seconds kIdleCheck{1};

// A write to a socket olad has closed raises SIGPIPE, whose default ends the program.
// The link thread blocks it for itself only, so the process's own handling stays as the
// program set it, and takes back any it caused after each call.
void BlockSigpipeOnThisThread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void DiscardPendingSigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec none{};
    while (sigtimedwait(&set, nullptr, &none) > 0) {}
}

}  // namespace

struct OlaDmx::Link {
    std::mutex mutex;
    std::condition_variable cv;
    // All guarded by mutex.
    std::ostream* err;  // nullptr once the owner has gone
    const std::uint16_t server_port;
    bool stop = false;
    bool finished = false;
    std::uint64_t connects_asked = 0;
    std::uint64_t connects_done = 0;
    bool connect_ok = false;
    bool disconnect_asked = false;
    bool connected = false;  // a client is set up and its last send went through
    bool sending = false;
    std::optional<Universe> frame;  // one slot: a newer frame replaces one not yet sent
    unsigned universe = 1;

    Link(std::ostream& e, std::uint16_t port) : err(&e), server_port(port) {}

    bool HasWork() const { return stop || connects_asked != connects_done || disconnect_asked || frame; }

    void SayLocked(const std::string& line) {
        if (err) *err << "OLA output: " << line << std::endl;
    }

    void Run();
};

void OlaDmx::Link::Run() {
    BlockSigpipeOnThisThread();
    std::unique_ptr<ola::client::StreamingClient> client;
    bool failing = false;  // said that sends fail, not yet that they work again
    std::unique_lock lock(mutex);
    while (!stop) {
        if (!cv.wait_for(lock, kIdleCheck, [this] { return HasWork(); })) continue;
        if (stop) break;
        if (connects_asked != connects_done) {
            const std::uint64_t asked = connects_asked;
            disconnect_asked = false;
            frame.reset();
            connected = false;
            lock.unlock();
            client.reset();
            ola::client::StreamingClient::Options options;
            options.auto_start = false;
            options.server_port = server_port;
            auto fresh = std::make_unique<ola::client::StreamingClient>(options);
            const bool ok = fresh->Setup();
            DiscardPendingSigpipe();
            if (ok) client = std::move(fresh);
            fresh.reset();
            lock.lock();
            connects_done = asked;
            connect_ok = ok;
            connected = ok;
            cv.notify_all();
        } else if (disconnect_asked) {
            disconnect_asked = false;
            connected = false;
            lock.unlock();
            client.reset();
            lock.lock();
        } else if (frame) {
            const Universe data = *frame;
            const unsigned to = universe;
            frame.reset();
            if (!client) {  // lost: dropped until the next open connects
                cv.notify_all();
                continue;
            }
            sending = true;
            lock.unlock();
            const bool ok = client->SendDmx(to, ola::DmxBuffer(data.data(), data.size()));
            DiscardPendingSigpipe();
            if (!ok) client.reset();
            lock.lock();
            sending = false;
            connected = ok;
            if (!ok && !failing) {
                SayLocked("olad does not take frames any more; output is dropped until the next Start");
                failing = true;
            } else if (ok && failing) {
                SayLocked("olad takes frames again");
                failing = false;
            }
            cv.notify_all();
        }
    }
    lock.unlock();
    client.reset();
    lock.lock();
    finished = true;
    cv.notify_all();
}

OlaDmx::OlaDmx(OlaOptions options)
    : connect_timeout_(options.connect_timeout),
      link_(std::make_shared<Link>(options.Err(), options.server_port)),
      link_thread_([link = link_] { link->Run(); }),
      paced_(options.clock, [this](const Universe& frame) { return SendFrame(frame); }) {}

OlaDmx::~OlaDmx() {
    // Frames the pacer still hands over land in the link, which outlives this body.
    std::unique_lock lock(link_->mutex);
    link_->stop = true;
    link_->err = nullptr;
    link_->cv.notify_all();
    const bool finished = link_->cv.wait_for(lock, kStopTimeout, [this] { return link_->finished; });
    lock.unlock();
    if (finished) {
        link_thread_.join();  // it has only to return
    } else {
        // Stuck in the client's connect, which nothing here can interrupt. The thread
        // touches only its own client and the link it holds a share of, and says nothing
        // once err is gone, so it finishes safely whenever the kernel gives up.
        link_thread_.detach();
    }
}

int OlaDmx::DmxOpen(int port) {
    if (port < 1 || port > 3) return 0;
    Link& link = *link_;
    std::unique_lock lock(link.mutex);
    if (!open_ || !link.connected) {
        const std::uint64_t asked = ++link.connects_asked;
        link.cv.notify_all();
        const bool answered = link.cv.wait_for(lock, connect_timeout_, [&] { return link.connects_done >= asked; });
        if (!answered || !link.connect_ok) {
            link.SayLocked("no OLA daemon (olad) answers on 127.0.0.1:" + std::to_string(link.server_port) +
                           (answered ? "" : " in time"));
            return 0;
        }
    }
    link.universe = static_cast<unsigned>(port);
    lock.unlock();
    open_ = true;
    paced_.Open();
    return 1;
}

void OlaDmx::DmxClose() {
    paced_.Close();
    open_ = false;
    std::lock_guard lock(link_->mutex);
    link_->frame.reset();
    link_->disconnect_asked = true;
    link_->cv.notify_all();
}

void OlaDmx::DmxSetChannel(int channel, int value) { paced_.SetChannel(channel, value); }

void OlaDmx::EndOfEvent() { paced_.EndOfEvent(); }

bool OlaDmx::Flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(link_->mutex);
    return link_->cv.wait_for(lock, limit, [this] {
        return !link_->frame && !link_->sending && link_->connects_done == link_->connects_asked;
    });
}

Handoff OlaDmx::SendFrame(const Universe& frame) {
    // Runs under the pacer's lock: hand over and return, never touch the socket here.
    std::lock_guard lock(link_->mutex);
    link_->frame = frame;
    link_->cv.notify_all();
    return Handoff::Taken;
}

}  // namespace lumiroute
