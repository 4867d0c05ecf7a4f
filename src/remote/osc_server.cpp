#include "remote/osc_server.h"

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

struct MessageFree {
    void operator()(lo_message m) const { lo_message_free(m); }
};
using MessagePtr = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageFree>;
struct BundleFree {
    void operator()(lo_bundle b) const { lo_bundle_free_recursive(b); }
};
using BundlePtr = std::unique_ptr<std::remove_pointer_t<lo_bundle>, BundleFree>;

bool IsPattern(std::string_view address) { return address.find_first_of("*?[]{}") != std::string_view::npos; }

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

void OscServer::Changed(const Change& change) {
    if (clients_.empty()) return;
    for (auto& [to, client] : clients_) client.feed.Add(change);
    if (on_pending) on_pending();
}

std::vector<Datagram> OscServer::Receive(std::span<const std::uint8_t> data, Endpoint from, Millis now) {
    bool allowed = false;
    for (const Cidr& c : allow_) allowed = allowed || c.Holds(from.address);
    if (!allowed) {
        if (dropped_++ == 0)
            err_ << "lumiroute: OSC from " << FormatAddress(from.address)
                 << " dropped: not in osc_allow (further ones are dropped without a word)" << std::endl;
        return {};
    }
    const Endpoint reply_to{from.address, reply_port_.value_or(from.port)};
    Client* client = nullptr;
    if (const auto it = clients_.find(reply_to); it != clients_.end()) {
        client = &it->second;
    } else if (clients_.size() < kMaxClients) {
        client = &clients_[reply_to];
        for (const Change& c : core_.Feed().Snapshot()) client->feed.Add(c);
    }
    if (client) client->last_heard = now;

    std::vector<Datagram> out;
    Element(data.data(), data.size(), reply_to, client, out, now, 0);
    return out;
}

void OscServer::Element(const std::uint8_t* data, std::size_t size, Endpoint reply_to, Client* client,
                        std::vector<Datagram>& out, Millis now, int depth) {
    if (size >= 8 && std::memcmp(data, "#bundle", 8) == 0)
        Bundle(data, size, reply_to, client, out, now, depth);
    else
        Message(data, size, reply_to, client, out, now);
}

void OscServer::Bundle(const std::uint8_t* data, std::size_t size, Endpoint reply_to, Client* client,
                       std::vector<Datagram>& out, Millis now, int depth) {
    // "#bundle", a time tag (each message runs as it comes), then elements each led by
    // its size.
    if (depth >= kMaxBundleDepth || size < 16) {
        Error("#bundle", "malformed bundle", reply_to, client, out, now);
        return;
    }
    std::size_t at = 16;
    while (at < size) {
        if (size - at < 4) break;
        const std::uint32_t length = ReadBigEndian32(data + at);
        at += 4;
        if (length % 4 != 0 || length > size - at) break;
        Element(data + at, length, reply_to, client, out, now, depth + 1);
        at += length;
    }
    if (at != size) Error("#bundle", "malformed bundle", reply_to, client, out, now);
}

void OscServer::Message(const std::uint8_t* data, std::size_t size, Endpoint reply_to, Client* client,
                        std::vector<Datagram>& out, Millis now) {
    // liblo reads from a buffer it may not write, but asks for a plain pointer.
    std::vector<std::uint8_t> copy(data, data + size);
    int result = 0;
    MessagePtr m(size == 0 ? nullptr : lo_message_deserialise(copy.data(), copy.size(), &result));
    if (!m) {
        Error("", "not an OSC message", reply_to, client, out, now);
        return;
    }
    const std::string address = lo_get_path(copy.data(), static_cast<ssize_t>(copy.size()));
    const char* types = lo_message_get_types(m.get());
    lo_arg** argv = lo_message_get_argv(m.get());
    const int argc = lo_message_get_argc(m.get());

    if (address.rfind(kPrefix, 0) != 0) {
        Error(address, "unknown address", reply_to, client, out, now);
        return;
    }
    if (lo_pattern_match("/lumiroute/ping", address.c_str())) {
        // Answered at once, with exactly what came.
        MessagePtr pong(lo_message_deserialise(copy.data(), copy.size(), &result));
        out.push_back({reply_to, Serialise(pong.get(), "/lumiroute/pong")});
        if (!IsPattern(address)) return;
    }
    if (lo_pattern_match("/lumiroute/state", address.c_str())) {
        if (client)
            for (const Change& c : core_.Feed().Snapshot()) client->feed.Add(c);
        if (!IsPattern(address)) return;
    }

    Command command;
    bool floats = false;
    for (int i = 0; i < argc; ++i) {
        const auto v = ToValue(types[i], argv[i]);
        if (!v) {
            Error(address, std::string("argument type '") + types[i] + "' not taken", reply_to, client, out, now);
            return;
        }
        floats = floats || std::holds_alternative<float>(*v);
        command.args.push_back(*v);
    }

    std::vector<std::string> targets;
    if (IsPattern(address)) {
        for (const std::string& path : paths_)
            if (lo_pattern_match((std::string(kPrefix) + path).c_str(), address.c_str())) targets.push_back(path);
        if (targets.empty() && (lo_pattern_match("/lumiroute/ping", address.c_str()) ||
                                lo_pattern_match("/lumiroute/state", address.c_str())))
            return;
    } else {
        targets.push_back(address.substr(kPrefix.size()));
    }
    if (targets.empty()) {
        Error(address, "matches no command", reply_to, client, out, now);
        return;
    }
    for (const std::string& path : targets) {
        command.path = path;
        const Reply reply = core_.Run(command);
        if (!reply.Ok()) {
            Error(kPrefix.data() + path, reply.reason, reply_to, client, out, now);
            continue;
        }
        if (client && core_.LevelRange(path)) {
            if (floats)
                client->float_paths.insert(path);
            else
                client->float_paths.erase(path);
        }
    }
}

void OscServer::Error(const std::string& address, const std::string& reason, Endpoint to, Client* client,
                      std::vector<Datagram>& out, Millis now) {
    if (client) {
        if (now - client->error_window >= 1000) {
            client->error_window = now;
            client->errors_in_window = 0;
        }
        if (++client->errors_in_window > kErrorsPerSecond) return;
    }
    out.push_back({to, OneMessage("/lumiroute/error", {address, reason})});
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

std::vector<Datagram> OscServer::Encode(const std::vector<Change>& changes, const Client& client, Endpoint to) const {
    std::vector<Datagram> out;
    if (changes.size() == 1) {
        out.push_back({to, OneMessage(std::string(kPrefix) + changes[0].path, Feedback(changes[0], client))});
        return out;
    }
    BundlePtr bundle;
    std::size_t length = 0;
    auto flush = [&] {
        if (bundle) out.push_back({to, Serialise(bundle.get())});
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
        const std::vector<Change> due = it->second.feed.Take(now);
        if (!due.empty()) {
            std::vector<Datagram> sent = Encode(due, it->second, it->first);
            out.insert(out.end(), std::make_move_iterator(sent.begin()), std::make_move_iterator(sent.end()));
        }
        ++it;
    }
    return out;
}

std::optional<OscServer::Millis> OscServer::NextWake(Millis now) const {
    std::optional<Millis> wake;
    for (const auto& [to, client] : clients_) {
        const auto due = client.feed.NextDue(now);
        if (due && (!wake || *due < *wake)) wake = due;
    }
    return wake;
}

}  // namespace lumiroute::remote
