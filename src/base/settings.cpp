// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/settings.h"

#include <cerrno>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>

#include "base/file_read.h"
#include "base/message_text.h"

namespace lumiroute {

std::string_view TrimSetting(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::filesystem::path SettingsFilePath() { return ConfigFilePath("lumiroute.conf"); }

Settings Settings::Read(const std::filesystem::path& file) {
    if (file.empty()) return {};
    const std::string name = ShortForMessage(file.string());
    std::string text(kMaxSettingsFileSize + 1, '\0');  // one more, to tell a full file from a longer one
    const FileRead read = ReadRegularFile(file, std::as_writable_bytes(std::span(text)));
    if (read.error == ENOENT || read.error == ENOTDIR) return {};
    Settings settings;
    if (read.not_regular)
        settings.problem_ = name + ": not a regular file";
    else if (read.error != 0)
        settings.problem_ = name + ": " + ErrorText(read.error);
    else if (read.size > kMaxSettingsFileSize)
        settings.problem_ =
            name + ": longer than " + std::to_string(kMaxSettingsFileSize / 1024) + " KiB, not a settings file";
    if (!settings.problem_.empty()) return settings;
    text.resize(read.size);
    return FromText(text, name);
}

Settings Settings::FromText(std::string_view text, const std::string& name) {
    Settings settings;
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::string where = name + ":" + std::to_string(number);

        line = TrimSetting(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const std::size_t equals = line.find('=');
        const std::string_view key = equals == std::string_view::npos ? line : TrimSetting(line.substr(0, equals));
        // A NUL would cut the value short where it is handed on as a C string.
        if (equals == std::string_view::npos || key.empty() || line.find('\0') != std::string_view::npos) {
            settings.problem_ = where + ": \"" + ShortForMessage(line) + "\" is not of the form \"key = value\"";
            return settings;  // the lines before it are still checked for unknown keys
        }
        settings.entries_.push_back({std::string(key), std::string(TrimSetting(line.substr(equals + 1))), where});
    }
    return settings;
}

std::vector<SettingEntry> Settings::Declare(std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        if (!declared_.emplace(key).second)
            throw std::logic_error("the setting \"" + std::string(key) + "\" is declared twice");
    std::vector<SettingEntry> lines;
    if (!problem_.empty()) return lines;
    for (const SettingEntry& entry : entries_)
        for (std::string_view key : keys)
            if (entry.key == key) lines.push_back(entry);
    return lines;
}

void Settings::ReportUnknownKeys(std::ostream& err) const {
    for (const SettingEntry& entry : entries_)
        if (!declared_.contains(entry.key))
            err << entry.origin << ": unknown key \"" << ShortForMessage(entry.key) << "\" ignored" << std::endl;
}

}  // namespace lumiroute
