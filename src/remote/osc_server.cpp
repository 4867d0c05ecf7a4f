// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/osc_server.h"

#include "remote/osc_pattern.h"

#include <lo/lo_lowlevel.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>

namespace lumiroute::remote {

namespace {

constexpr std::string_view kPrefix = "/lumiroute/";
constexpr int kMaxBundleDepth = 8;
// A client's error replies: at most this many in each second.
constexpr int kErrorsPerSecond = 5;
// An address echoed in an error is cut to this.
constexpr std::size_t kMaxEchoedAddress = kMaxPatternLength;

struct MessageFree {
    void operator()(lo_message m) const { lo_message_free(m); }
};
using MessagePtr = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageFree>;
struct BundleFree {
    void operator()(lo_bundle b) const { lo_bundle_free_recursive(b); }
};
using BundlePtr = std::unique_ptr<std::remove_pointer_t<lo_bundle>, BundleFree>;

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// An argument's value where liblo left it: inside the message, aligned to 4 bytes only,
// so it is copied out rather than read through the union.
template <class T>
T ArgAs(const lo_arg* arg) {
    T value{};
    std::memcpy(&value, static_cast<const void*>(arg), sizeof value);
    return value;
}

// The OSC argument as the vocabulary takes it; nothing for a type it has no use for.
std::optional<Value> ToValue(char type, const lo_arg* arg) {
    switch (type) {
        case LO_INT32: return Value{ArgAs<std::int32_t>(arg)};
        case LO_FLOAT: return Value{ArgAs<float>(arg)};
        case LO_DOUBLE: {
            // Beyond a float's range it stays beyond every range the vocabulary takes.
            const double d = ArgAs<double>(arg);
            if (std::isnan(d)) return Value{std::numeric_limits<float>::quiet_NaN()};
            return Value{static_cast<float>(std::clamp<double>(d, -FLT_MAX, FLT_MAX))};
        }
        case LO_INT64: {
            const auto h = ArgAs<std::int64_t>(arg);
            if (h < INT32_MIN || h > INT32_MAX) return std::nullopt;
            return Value{static_cast<std::int32_t>(h)};
        }
        case LO_TRUE: return Value{true};
        case LO_FALSE: return Value{false};
        case LO_STRING:
        case LO_SYMBOL: return Value{std::string(reinterpret_cast<const char*>(arg))};
        default: return std::nullopt;
    }
}

void Add(lo_message m, const Value& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v))
        lo_message_add_int32(m, *i);
    else if (const auto* f = std::get_if<float>(&v))
        lo_message_add_float(m, *f);
    else if (const auto* b = std::get_if<bool>(&v))
        *b ? lo_message_add_true(m) : lo_message_add_false(m);
    else
        lo_message_add_string(m, std::get<std::string>(v).c_str());
}

std::vector<std::uint8_t> Serialise(lo_message m, const std::string& path) {
    std::size_t size = 0;
    void* bytes = lo_message_serialise(m, path.c_str(), nullptr, &size);
    if (bytes == nullptr) return {};
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size);
    std::free(bytes);  // NOLINT(cppcoreguidelines-no-malloc): liblo hands out malloc'd memory
    return out;
}

std::vector<std::uint8_t> Serialise(lo_bundle b) {
    std::size_t size = 0;
    void* bytes = lo_bundle_serialise(b, nullptr, &size);
    if (bytes == nullptr) return {};
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size);
    std::free(bytes);  // NOLINT(cppcoreguidelines-no-malloc): liblo hands out malloc'd memory
    return out;
}

std::vector<std::uint8_t> OneMessage(const std::string& path, const std::vector<Value>& args) {
    MessagePtr m(lo_message_new());
    for (const Value& v : args) Add(m.get(), v);
    return Serialise(m.get(), path);
}

}  // namespace

OscServer::OscServer(RemoteCore& core, std::vector<Cidr> allow, std::optional<std::uint16_t> reply_port,
                     std::ostream& err)
    : core_(core), allow_(std::move(allow)), reply_port_(reply_port), err_(err), paths_(core.Paths()) {
    listen_key_ = core_.Feed().Listen([this](const Change& c) { Changed(c); });
}

OscServer::~OscServer() { core_.Feed().Unlisten(listen_key_); }

bool OscServer::Ration::Take(Millis now) {
    if (tokens < burst && now >= since + every) {
        const Millis gained = (now - since) / every;
        tokens = static_cast<int>(std::min<Millis>(burst, tokens + gained));
        since += gained * every;
    }
    if (tokens == 0) return false;
    if (tokens == burst) since = now;  // a full ration starts filling again from now
    --tokens;
    return true;
}

bool OscServer::Proven(Endpoint to) const {
    const auto it = clients_.find(to);
    return it != clients_.end() && it->second.proven;
}

void OscServer::Changed(const Change& change) {
    if (clients_.empty()) return;
    for (auto& [to, client] : clients_) client.feed.Add(change);
    if (on_pending) on_pending();
}

bool OscServer::Refused(std::uint32_t address) const {
    // No one sends from these: a datagram that claims to is forged, and an answer
    // would go to a whole network.
    if (address == 0 || address == 0xFFFFFFFF || (address >> 28) == 0xE) return true;
    for (const Cidr& c : allow_) {
        if (c.prefix >= 31 || !c.Holds(address)) continue;
        const std::uint32_t host = address & ~(c.prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - c.prefix));
        const std::uint32_t all_ones = c.prefix == 0 ? 0xFFFFFFFF : ~(~std::uint32_t{0} << (32 - c.prefix));
        if (host == 0 || host == all_ones) return true;
    }
    return false;
}

OscServer::Client& OscServer::Admit(Endpoint to, std::size_t bytes, Millis now) {
    if (const auto it = clients_.find(to); it != clients_.end()) {
        Client& client = it->second;
        if (!client.proven) {
            // Its second datagram: a client now, and its first whole state is due.
            client.proven = true;
            client.wants_state = true;
        }
        client.last_heard = now;
        return client;
    }
    if (clients_.size() >= kMaxClients) {
        // The one heard from least recently gives way, an unproven one before any other.
        auto victim = clients_.end();
        for (auto it = clients_.begin(); it != clients_.end(); ++it) {
            if (victim == clients_.end()) {
                victim = it;
                continue;
            }
            const Client& c = it->second;
            const Client& v = victim->second;
            if (std::pair(c.proven, c.last_heard) < std::pair(v.proven, v.last_heard)) victim = it;
        }
        clients_.erase(victim);
    }
    Client& client = clients_[to];
    client.first_heard = now;
    client.last_heard = now;
    client.first_bytes = bytes;
    return client;
}

void OscServer::Emit(Client& client, Endpoint to, std::vector<std::uint8_t> bytes, std::vector<Datagram>& out,
                     Millis now) {
    if (bytes.empty()) return;
    if (!client.proven) {
        const std::size_t budget = now - client.first_heard < 1000 ? kUnprovenAmplification * client.first_bytes : 0;
        if (client.sent_unproven + bytes.size() > budget) {
            ++withheld_;
            return;
        }
        client.sent_unproven += bytes.size();
    }
    out.push_back({to, std::move(bytes)});
}

std::vector<Datagram> OscServer::Receive(std::span<const std::uint8_t> data, Endpoint from, Millis now) {
    bool allowed = false;
    for (const Cidr& c : allow_) allowed = allowed || c.Holds(from.address);
    if (!allowed || Refused(from.address)) {
        if (dropped_++ == 0)
            err_ << "lumiroute: OSC from " << FormatAddress(from.address)
                 << " dropped: " << (allowed ? "a network, broadcast or multicast address" : "not in osc_allow")
                 << " (further ones are dropped without a word)" << std::endl;
        return {};
    }
    const Endpoint reply_to{from.address, reply_port_.value_or(from.port)};
    std::vector<Datagram> out;
    Turn turn{reply_to, Admit(reply_to, data.size(), now), out, now};
    Element(data.data(), data.size(), turn, 0);
    return out;
}

void OscServer::Element(const std::uint8_t* data, std::size_t size, Turn& turn, int depth) {
    if (turn.cut) return;
    if (size >= 8 && std::memcmp(data, "#bundle", 8) == 0) {
        Bundle(data, size, turn, depth);
        return;
    }
    if (++turn.messages > kMaxMessagesPerDatagram) {
        Error("#bundle", "more than " + std::to_string(kMaxMessagesPerDatagram) + " messages in one datagram", turn);
        turn.cut = true;
        return;
    }
    Message(data, size, turn);
}

void OscServer::Bundle(const std::uint8_t* data, std::size_t size, Turn& turn, int depth) {
    // "#bundle", a time tag (each message runs as it comes), then elements each led by
    // its size.
    if (depth >= kMaxBundleDepth || size < 16) {
        Error("#bundle", "malformed bundle", turn);
        return;
    }
    std::size_t at = 16;
    while (at < size && !turn.cut) {
        if (size - at < 4) break;
        const std::uint32_t length = ReadBigEndian32(data + at);
        at += 4;
        if (length % 4 != 0 || length > size - at) break;
        Element(data + at, length, turn, depth + 1);
        at += length;
    }
    if (at != size && !turn.cut) Error("#bundle", "malformed bundle", turn);
}

void OscServer::Message(const std::uint8_t* data, std::size_t size, Turn& turn) {
    // liblo reads from a buffer it may not write, but asks for a plain pointer.
    std::vector<std::uint8_t> copy(data, data + size);
    int result = 0;
    MessagePtr m(size == 0 ? nullptr : lo_message_deserialise(copy.data(), copy.size(), &result));
    if (!m) {
        Error("", "not an OSC message", turn);
        return;
    }
    const std::string address = lo_get_path(copy.data(), static_cast<ssize_t>(copy.size()));
    const char* types = lo_message_get_types(m.get());
    lo_arg** argv = lo_message_get_argv(m.get());
    const int argc = lo_message_get_argc(m.get());
    Client& client = turn.client;

    if (address.rfind(kPrefix, 0) != 0) {
        Error(address, "unknown address", turn);
        return;
    }
    const std::string_view tail = std::string_view(address).substr(kPrefix.size());
    std::optional<OscPattern> pattern;
    if (IsOscPattern(tail)) {
        if (address.size() > kMaxPatternLength) {
            Error(address, "pattern longer than " + std::to_string(kMaxPatternLength) + " characters", turn);
            return;
        }
        std::string problem;
        pattern = OscPattern::Compile(tail, problem);
        if (!pattern) {
            Error(address, problem, turn);
            return;
        }
        if (pattern->Groups() > kMaxPatternGroups) {
            Error(address, "pattern of more than " + std::to_string(kMaxPatternGroups) + " groups", turn);
            return;
        }
    }
    // Matching is bounded by the pattern times the path; the datagram's steps are
    // bounded as a whole.
    bool too_costly = false;
    auto matches = [&](std::string_view path) {
        if (!pattern) return path == tail;
        if (turn.steps > kMaxMatchStepsPerDatagram) too_costly = true;
        return !too_costly && pattern->Matches(path, turn.steps);
    };
    const bool ping = matches("ping");
    const bool state = matches("state");
    if (ping && client.pongs.Take(turn.now)) {
        // Answered at once, with exactly what came.
        MessagePtr pong(lo_message_deserialise(copy.data(), copy.size(), &result));
        Emit(client, turn.to, Serialise(pong.get(), "/lumiroute/pong"), turn.out, turn.now);
    } else if (ping) {
        ++withheld_;
    }
    if (state) client.wants_state = true;  // sent by Poll, as the client's ration allows
    if ((ping || state) && !pattern) return;

    Command command;
    bool floats = false;
    for (int i = 0; i < argc; ++i) {
        const auto v = ToValue(types[i], argv[i]);
        if (!v) {
            Error(address, std::string("argument type '") + types[i] + "' not taken", turn);
            return;
        }
        floats = floats || std::holds_alternative<float>(*v);
        command.args.push_back(*v);
    }

    std::vector<std::string> targets;
    if (pattern) {
        for (const std::string& path : paths_)
            if (matches(path)) targets.push_back(path);
        if (too_costly) {
            Error(address, "pattern too costly to match", turn);
            return;
        }
        if (targets.empty() && (ping || state)) return;
    } else {
        targets.emplace_back(tail);
    }
    if (targets.empty()) {
        Error(address, "matches no command", turn);
        return;
    }
    if (targets.size() > kMaxCommandsPerDatagram) {
        Error(address, "matches more than " + std::to_string(kMaxCommandsPerDatagram) + " commands", turn);
        return;
    }
    if (turn.commands + targets.size() > kMaxCommandsPerDatagram) {
        Error(address, "more than " + std::to_string(kMaxCommandsPerDatagram) + " commands in one datagram", turn);
        turn.cut = true;
        return;
    }
    turn.commands += targets.size();
    for (const std::string& path : targets) {
        command.path = path;
        const Reply reply = core_.Run(command);
        if (!reply.Ok()) {
            Error(kPrefix.data() + path, reply.reason, turn);
            continue;
        }
        if (core_.LevelRange(path)) {
            if (floats)
                client.float_paths.insert(path);
            else
                client.float_paths.erase(path);
        }
    }
}

void OscServer::Error(const std::string& address, const std::string& reason, Turn& turn) {
    Client& client = turn.client;
    if (turn.now - client.error_window >= 1000) {
        client.error_window = turn.now;
        client.errors_in_window = 0;
    }
    if (++client.errors_in_window > kErrorsPerSecond) return;
    Emit(client, turn.to, OneMessage("/lumiroute/error", {address.substr(0, kMaxEchoedAddress), reason}), turn.out,
         turn.now);
}
std::vector<Value> OscServer::Feedback(const Change& change, const Client& client) const {
    if (!client.float_paths.count(change.path)) return change.values;
    const auto range = core_.LevelRange(change.path);
    if (!range || range->second == range->first) return change.values;
    std::vector<Value> out;
    for (const Value& v : change.values) {
        if (const auto* i = std::get_if<std::int32_t>(&v))
            out.emplace_back(static_cast<float>(*i - range->first) / static_cast<float>(range->second - range->first));
        else
            out.push_back(v);
    }
    return out;
}

std::vector<std::vector<std::uint8_t>> OscServer::Encode(const std::vector<Change>& changes,
                                                         const Client& client) const {
    std::vector<std::vector<std::uint8_t>> out;
    if (changes.size() == 1) {
        out.push_back(OneMessage(std::string(kPrefix) + changes[0].path, Feedback(changes[0], client)));
        return out;
    }
    BundlePtr bundle;
    std::size_t length = 0;
    auto flush = [&] {
        if (bundle) out.push_back(Serialise(bundle.get()));
        bundle.reset();
        length = 0;
    };
    for (const Change& c : changes) {
        const std::string path = std::string(kPrefix) + c.path;
        lo_message m = lo_message_new();
        for (const Value& v : Feedback(c, client)) Add(m, v);
        const std::size_t size = 4 + lo_message_length(m, path.c_str());
        if (bundle && length + size > kMaxDatagram) flush();
        if (!bundle) {
            bundle.reset(lo_bundle_new(LO_TT_IMMEDIATE));
            length = 16;
        }
        lo_bundle_add_message(bundle.get(), path.c_str(), m);  // the bundle now holds the message
        length += size;
    }
    flush();
    return out;
}

std::vector<Datagram> OscServer::Poll(Millis now) {
    std::vector<Datagram> out;
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (now - it->second.last_heard > kClientTimeoutMs) {
            it = clients_.erase(it);
            continue;
        }
        Client& client = it->second;
        if (client.wants_state && client.proven && client.states.Take(now)) {
            client.wants_state = false;
            for (const Change& c : core_.Feed().Snapshot()) client.feed.Add(c);
        }
        const std::vector<Change> due = client.feed.Take(now);
        if (!due.empty())
            for (auto& bytes : Encode(due, client)) Emit(client, it->first, std::move(bytes), out, now);
        ++it;
    }
    return out;
}

std::optional<OscServer::Millis> OscServer::NextWake(Millis now) const {
    std::optional<Millis> wake;
    for (const auto& [to, client] : clients_) {
        auto due = client.feed.NextDue(now);
        if (client.wants_state && client.proven) {
            const Millis ration = client.states.tokens > 0 ? now : std::max(now, client.states.NextAt());
            if (!due || ration < *due) due = ration;
        }
        if (due && (!wake || *due < *wake)) wake = due;
    }
    return wake;
}

}  // namespace lumiroute::remote
