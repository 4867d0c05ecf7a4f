// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for olad on loopback: a TCP socket that takes the OLA client's connections
// and decodes the DMX frames it streams. Needs no libola, so it reads the wire format
// itself: each RPC message is a 4-byte header (version in the top four bits, size in the
// rest, host byte order as the client writes it) followed by a protobuf RpcMessage whose
// buffer field holds the DmxData (universe, data).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network_doubles.h"

namespace lumiroute::testing {

class FakeOlaDaemon {
public:
    // On a port the kernel picks, or on `port`: a daemon that comes back where one was.
    explicit FakeOlaDaemon(std::uint16_t port = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        socklen_t len = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "no loopback socket";
        port_ = ntohs(a.sin_port);
    }
    ~FakeOlaDaemon() {
        Hangup();
        for (int fd : queued_) close(fd);
        close(fd_);
    }
    FakeOlaDaemon(const FakeOlaDaemon&) = delete;
    FakeOlaDaemon& operator=(const FakeOlaDaemon&) = delete;

    // Until Listen, the port refuses connects and no one else can start listening on it.
    std::uint16_t Port() const { return port_; }
    void Listen(int backlog = 4) {
        ASSERT_EQ(listen(fd_, backlog), 0);
        listening_ = true;
    }
    // A small receive window, so a daemon that stops reading fills up after fewer frames.
    void ShrinkWindow() {
        const int bytes = 4096;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }

    // Accepts one client connection, waiting at most `limit`. Frames also accepts by
    // itself; this is for tests that need the connection but never read from it.
    bool Accept(std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
        return AcceptOne();
    }

    // The frames the clients streamed: waits at most `limit` for the first, then takes
    // whatever follows without a pause. Connections are accepted as they come, and each
    // is read to its end, so frames sent just before a reconnect are not lost.
    std::vector<ReceivedFrame> Frames(std::chrono::milliseconds limit) {
        using Clock = std::chrono::steady_clock;
        std::vector<ReceivedFrame> got;
        const auto deadline = Clock::now() + limit;
        const auto hard_end = deadline + std::chrono::seconds(1);  // a client that never pauses
        for (;;) {
            for (auto& c : conns_) Decode(c.bytes, got);
            const auto now = Clock::now();
            if (now >= hard_end) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            const auto wait = got.empty() ? left : kSettle;
            if (wait.count() <= 0 || !ReadSome(wait)) {
                if (!got.empty() || Clock::now() >= deadline) break;
            }
        }
        return got;
    }

    // The daemon going away: its end of every connection closes.
    void Hangup() {
        for (const auto& c : conns_) close(c.fd);
        conns_.clear();
    }

    // Fills the listen queue with connections nobody accepts, so the next connect
    // hangs the way it does against a daemon that has stopped accepting.
    void Stall() {
        Listen(0);
        for (int i = 0; i < 4; ++i) {
            const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port_);
            connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            queued_.push_back(c);
        }
    }

private:
    // Long enough for a loopback write to land, short enough to keep each call quick.
    static constexpr std::chrono::milliseconds kSettle{20};

    struct Conn {
        int fd;
        std::vector<std::uint8_t> bytes;  // received, not yet a whole message
    };

    bool AcceptOne() {
        const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;
        conns_.push_back({fd, {}});
        return true;
    }

    // One round of waiting at most `wait`: accepts a new connection and reads what has
    // come in. False when nothing happened in time.
    bool ReadSome(std::chrono::milliseconds wait) {
        std::vector<pollfd> fds;
        for (const auto& c : conns_) fds.push_back({c.fd, POLLIN, 0});
        if (listening_) fds.push_back({fd_, POLLIN, 0});
        if (poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0) return false;
        for (std::size_t i = conns_.size(); i-- > 0;) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            std::uint8_t buf[4096];
            const ssize_t n = read(conns_[i].fd, buf, sizeof buf);
            if (n > 0) {
                conns_[i].bytes.insert(conns_[i].bytes.end(), buf, buf + n);
            } else {
                close(conns_[i].fd);
                conns_.erase(conns_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        if (listening_ && (fds.back().revents & POLLIN)) AcceptOne();
        return true;
    }

    // Protobuf as the client writes it: fields of a message as (number, wire type,
    // varint value or bytes).
    struct Field {
        unsigned number = 0;
        std::uint64_t value = 0;
        std::string bytes;
    };
    static std::optional<std::uint64_t> Varint(const std::uint8_t*& p, const std::uint8_t* end) {
        std::uint64_t v = 0;
        for (int shift = 0; p < end && shift < 64; shift += 7) {
            const std::uint8_t b = *p++;
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        return std::nullopt;
    }
    static std::optional<std::vector<Field>> Fields(const std::string& message) {
        std::vector<Field> fields;
        auto p = reinterpret_cast<const std::uint8_t*>(message.data());
        const auto end = p + message.size();
        while (p < end) {
            const auto key = Varint(p, end);
            if (!key) return std::nullopt;
            Field f;
            f.number = static_cast<unsigned>(*key >> 3);
            switch (*key & 7) {
                case 0: {
                    const auto v = Varint(p, end);
                    if (!v) return std::nullopt;
                    f.value = *v;
                    break;
                }
                case 2: {
                    const auto n = Varint(p, end);
                    if (!n || *n > static_cast<std::uint64_t>(end - p)) return std::nullopt;
                    f.bytes.assign(reinterpret_cast<const char*>(p), *n);
                    p += *n;
                    break;
                }
                case 1: p += 8; break;
                case 5: p += 4; break;
                default: return std::nullopt;
            }
            if (p > end) return std::nullopt;
            fields.push_back(std::move(f));
        }
        return fields;
    }

    // Takes every whole message off the front of `bytes`; DmxData ones become frames.
    static void Decode(std::vector<std::uint8_t>& bytes, std::vector<ReceivedFrame>& out) {
        while (bytes.size() >= 4) {
            std::uint32_t header;
            std::memcpy(&header, bytes.data(), 4);
            const std::size_t size = header & 0x0fffffff;
            if (bytes.size() < 4 + size) return;
            const std::string message(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(size));
            bytes.erase(bytes.begin(), bytes.begin() + 4 + static_cast<std::ptrdiff_t>(size));
            if (header >> 28 != 1) ADD_FAILURE() << "RPC header version " << (header >> 28);

            const auto rpc = Fields(message);
            if (!rpc) {
                ADD_FAILURE() << "an RPC message that does not parse";
                continue;
            }
            std::string name, buffer;
            for (const auto& f : *rpc) {
                if (f.number == 3) name = f.bytes;
                if (f.number == 4) buffer = f.bytes;
            }
            if (name != "StreamDmxData") continue;
            const auto dmx = Fields(buffer);
            if (!dmx) {
                ADD_FAILURE() << "a DmxData message that does not parse";
                continue;
            }
            ReceivedFrame frame{};
            for (const auto& f : *dmx) {
                if (f.number == 1) frame.universe = static_cast<int>(f.value);
                if (f.number == 2) {
                    if (f.bytes.size() > frame.levels.size()) ADD_FAILURE() << f.bytes.size() << " slots";
                    std::copy_n(f.bytes.begin(), std::min(f.bytes.size(), frame.levels.size()), frame.levels.begin());
                }
            }
            out.push_back(frame);
        }
    }

    int fd_ = -1;
    bool listening_ = false;
    std::uint16_t port_ = 0;
    std::vector<Conn> conns_;
    std::vector<int> queued_;
};

}  // namespace lumiroute::testing
