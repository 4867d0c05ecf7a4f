#include "dmx/settings_file.h"

#include <cerrno>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "base/file_read.h"
#include "base/message_text.h"

namespace lumiroute {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> ReadSettingsText(const std::filesystem::path& file, std::string& problem) {
    const std::string name = ShortForMessage(file.string());
    std::string text(kMaxSettingsFileSize + 1, '\0');  // one more, to tell a full file from a longer one
    const FileRead read = ReadRegularFile(file, std::as_writable_bytes(std::span(text)));
    if (read.error == ENOENT || read.error == ENOTDIR) return std::nullopt;
    if (read.not_regular)
        problem = name + ": not a regular file";
    else if (read.error != 0)
        problem = name + ": " + ErrorText(read.error);
    else if (read.size > kMaxSettingsFileSize)
        problem = name + ": longer than " + std::to_string(kMaxSettingsFileSize / 1024) + " KiB, not a settings file";
    if (!problem.empty()) return std::nullopt;
    text.resize(read.size);
    return text;
}

namespace {

// Keys that other parts of the program read from the same file.
bool ReadElsewhere(std::string_view key) {
    return key == "web" || key == "web_code" || key == "osc" || key == "osc_reply_port" || key == "osc_allow";
}

}  // namespace

std::filesystem::path SettingsFilePath() { return ConfigFilePath("lumiroute.conf"); }

OutputSetting ReadOutputSetting(const std::filesystem::path& file, std::ostream& err) {
    OutputSetting setting;
    if (file.empty()) return setting;
    const std::optional<std::string> text = ReadSettingsText(file, setting.problem);
    if (!text) return setting;

    const std::string name = ShortForMessage(file.string());
    std::string_view rest = *text;
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string where = name + ":" + std::to_string(number);

        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const std::size_t equals = line.find('=');
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = equals == std::string_view::npos ? "" : Trim(line.substr(equals + 1));
        // A NUL would cut the value short where it is handed on as a C string.
        if (equals == std::string_view::npos || key.empty() || line.find('\0') != std::string_view::npos) {
            setting.problem = where + ": \"" + ShortForMessage(line) + "\" is not of the form \"key = value\"";
            return setting;
        }
        if (ReadElsewhere(key)) continue;
        if (key != "output") {
            err << where << ": unknown key \"" << ShortForMessage(key) << "\" ignored" << std::endl;
            continue;
        }
        if (value.empty()) {
            setting.problem = where + ": \"output\" has no value";
            return setting;
        }
        setting.value = value;
        setting.origin = where;
    }
    return setting;
}

}  // namespace lumiroute
