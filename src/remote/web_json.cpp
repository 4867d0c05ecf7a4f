// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/web_json.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <variant>

namespace lumiroute::web {

namespace {

using nlohmann::json;

std::optional<remote::Value> ToValue(const json& j) {
    if (j.is_boolean()) return remote::Value(j.get<bool>());
    if (j.is_number_integer()) {
        // Signed and unsigned both: a number beyond int32 is no value of the vocabulary.
        if (j.is_number_unsigned()) {
            const auto u = j.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
            return remote::Value(static_cast<std::int32_t>(u));
        }
        const auto i = j.get<std::int64_t>();
        if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return remote::Value(static_cast<std::int32_t>(i));
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        if (!(d >= -1e6 && d <= 1e6)) return std::nullopt;  // NaN too
        return remote::Value(static_cast<float>(d));
    }
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s.size() > kMaxCommandChars) return std::nullopt;
        return remote::Value(s);
    }
    return std::nullopt;
}

json FromValue(const remote::Value& v) {
    return std::visit([](const auto& x) { return json(x); }, v);
}

PageMessage Bad(PageMessage m, std::string error) {
    m.command = {};
    m.error = std::move(error);
    return m;
}

}  // namespace

PageMessage ParsePageMessage(std::string_view text) {
    PageMessage m;
    const json j = json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Bad(m, "Keine Nachricht der Seite.");
    if (const auto id = j.find("id"); id != j.end()) {
        if (!id->is_number_integer() || (id->is_number_unsigned() && id->get<std::uint64_t>() > (1ULL << 53)))
            return Bad(m, "Falsche Nummer der Nachricht.");
        m.id = id->get<std::int64_t>();
    }
    const auto command = j.find("command");
    if (command == j.end() || !command->is_string() || command->get_ref<const std::string&>().empty() ||
        command->get_ref<const std::string&>().size() > kMaxCommandChars)
        return Bad(m, "Kein Befehl.");
    m.command.path = command->get<std::string>();
    if (const auto value = j.find("value"); value != j.end()) {
        if (value->is_array()) {
            if (value->size() > kMaxArguments) return Bad(m, "Zu viele Werte.");
            for (const json& item : *value) {
                auto v = ToValue(item);
                if (!v) return Bad(m, "Falscher Wert.");
                m.command.args.push_back(std::move(*v));
            }
        } else {
            auto v = ToValue(*value);
            if (!v) return Bad(m, "Falscher Wert.");
            m.command.args.push_back(std::move(*v));
        }
    }
    return m;
}

std::string GermanReason(const remote::Reply& reply) {
    using remote::Refusal;
    if (reply.outcome == remote::Outcome::Failed) return "Fehler am Pult (" + reply.reason + ").";
    switch (reply.refusal) {
        case Refusal::ModalOpen: return "Am Pult ist ein Fenster offen.";
        case Refusal::Locked: return "Der Scanner-Reset läuft.";
        case Refusal::Disabled: return "Am Pult gerade gesperrt (" + reply.reason + ").";
        case Refusal::UnknownCommand: return "Unbekannter Befehl.";
        case Refusal::WrongArguments:
        case Refusal::OutOfRange: return "Falscher Wert (" + reply.reason + ").";
        case Refusal::None: break;
    }
    return reply.reason;
}

std::string ReplyJson(const std::optional<std::int64_t>& id, const remote::Reply& reply) {
    json j;
    j["reply"] = id ? json(*id) : json(nullptr);
    j["ok"] = reply.Ok();
    if (!reply.Ok()) j["reason"] = GermanReason(reply);
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ErrorJson(const std::optional<std::int64_t>& id, std::string_view text) {
    json j;
    j["reply"] = id ? json(*id) : json(nullptr);
    j["ok"] = false;
    j["reason"] = std::string(text);
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string PairedJson(bool paired) {
    json j;
    j["paired"] = paired;
    return j.dump();
}

std::string PairRefusalJson(const Gate::Attempt& attempt) {
    const std::string seconds = std::to_string(attempt.retry_after.count());
    json j;
    j["paired"] = false;
    switch (attempt.outcome) {
        case Gate::Outcome::LockedOut: j["error"] = "Zu viele falsche Codes: gesperrt für " + seconds + " s."; break;
        case Gate::Outcome::Paused:
            j["error"] = "Kopplung angehalten: zu viele falsche Codes. Wieder möglich in " + seconds + " s.";
            break;
        case Gate::Outcome::Wrong:
        case Gate::Outcome::Paired: j["error"] = "Falscher Code."; break;
    }
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string StateJson(const std::vector<remote::Change>& changes, bool full) {
    json state = json::object();
    for (const remote::Change& c : changes) {
        if (c.values.size() == 1) {
            state[c.path] = FromValue(c.values.front());
        } else {
            json list = json::array();
            for (const remote::Value& v : c.values) list.push_back(FromValue(v));
            state[c.path] = std::move(list);
        }
    }
    json j;
    j["state"] = std::move(state);
    if (full) j["full"] = true;
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace lumiroute::web
