#include "remote/web_setting.h"

#include <charconv>

namespace lumiroute::web {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Four decimal parts of 0..255 without leading zeros (an address read as octal by other
// tools would mean another machine).
bool IsIpv4(std::string_view text) {
    int parts = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (!AllDigits(part) || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return false;
        int value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        if (value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts == 4;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view value, std::string& problem) {
    value = Trim(value);
    ListenAddress listen{"127.0.0.1", 0};
    std::string_view port = value;
    if (const std::size_t colon = value.rfind(':'); colon != std::string_view::npos) {
        const std::string_view address = value.substr(0, colon);
        port = value.substr(colon + 1);
        if (address == "localhost") {
            listen.address = "127.0.0.1";
        } else if (IsIpv4(address)) {
            listen.address = std::string(address);
        } else {
            problem = "\"" + std::string(address) + "\" is no IPv4 address (ADDRESS:PORT, e.g. 0.0.0.0:8080)";
            return std::nullopt;
        }
    }
    unsigned number = 0;
    if (!AllDigits(port) || port.size() > 5 ||
        std::from_chars(port.data(), port.data() + port.size(), number).ec != std::errc() || number == 0 ||
        number > 65535) {
        problem = "\"" + std::string(port) + "\" is no port (1..65535)";
        return std::nullopt;
    }
    listen.port = static_cast<std::uint16_t>(number);
    return listen;
}

bool IsPairingCode(std::string_view text) {
    return text.size() >= kMinCodeDigits && text.size() <= kMaxCodeDigits && AllDigits(text);
}

WebSetting ReadWebSetting(std::string_view file_text, std::string_view file_name) {
    WebSetting setting;
    std::string problems;
    std::string_view rest = file_text;
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        line = Trim(line.substr(0, line.find('#')));
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;  // the output's reader names malformed lines
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        const std::string where = std::string(file_name) + ":" + std::to_string(number) + ": ";
        if (key == "web") {
            std::string problem;
            setting.listen = ParseListenAddress(value, problem);
            if (!setting.listen)
                problems.append(where).append("web = ").append(problem).append("; the web remote stays off\n");
        } else if (key == "web_code") {
            if (IsPairingCode(value)) {
                setting.code = std::string(value);
            } else {
                setting.code.clear();
                problems += where + "web_code takes " + std::to_string(kMinCodeDigits) + " to " +
                            std::to_string(kMaxCodeDigits) + " digits; a random code is used\n";
            }
        }
    }
    if (!problems.empty()) problems.pop_back();
    setting.problem = problems;
    return setting;
}

}  // namespace lumiroute::web
