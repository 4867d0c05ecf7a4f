// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/web_setting.h"

#include <vector>

#include "base/ipv4.h"

namespace lumiroute::web {

std::optional<ListenAddress> ParseListenAddress(std::string_view value, std::string& problem) {
    const auto endpoint = ParseIpv4Endpoint(TrimSetting(value), problem);
    if (!endpoint) return std::nullopt;
    return ListenAddress{Ipv4Text(endpoint->address), endpoint->port};
}

bool IsPairingCode(std::string_view text) {
    if (text.size() < kMinCodeDigits || text.size() > kMaxCodeDigits) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

namespace {

WebSetting ParseWebSetting(const std::vector<SettingEntry>& lines) {
    WebSetting setting;
    std::string problems;
    for (const SettingEntry& line : lines) {
        const std::string where = line.origin + ": ";
        if (line.key == "web") {
            std::string problem;
            setting.listen = ParseListenAddress(line.value, problem);
            if (!setting.listen)
                problems.append(where).append("web = ").append(problem).append("; the web remote stays off\n");
        } else if (line.key == "web_code") {
            if (IsPairingCode(line.value)) {
                setting.code = line.value;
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

}  // namespace

WebSetting ReadWebSetting(Settings& settings) { return ParseWebSetting(settings.Declare({"web", "web_code"})); }

}  // namespace lumiroute::web
