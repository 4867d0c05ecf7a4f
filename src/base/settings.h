// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's settings files (lumiroute.conf, and any other file in the same form):
// `key = value` lines, blank lines and everything after a '#' count for nothing. The
// file is read once; each part of the program declares the keys it reads and gets their
// lines, and one report names the keys that nobody declared.

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <iosfwd>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumiroute {

// $XDG_CONFIG_HOME/lumiroute/lumiroute.conf, else $HOME/.config/lumiroute/lumiroute.conf,
// for a start from the desktop menu, which never sees the shell's variables; empty when
// neither variable gives an absolute path.
std::filesystem::path SettingsFilePath();

// Only a regular file of at most this size is read, opened without blocking: a FIFO
// there must not hold the start-up before any window appears.
inline constexpr std::size_t kMaxSettingsFileSize = std::size_t{64} * 1024;

// Without the blanks at its ends (and the carriage return a file written on another
// system leaves), as every key and value is read; for the parts of a value too.
std::string_view TrimSetting(std::string_view text);

// One `key = value` line, trimmed; origin is "FILE:LINE", as messages name it.
struct SettingEntry {
    std::string key;
    std::string value;
    std::string origin;
    bool operator==(const SettingEntry&) const = default;
};

class Settings {
public:
    // No file: nothing set.
    Settings() = default;
    // The file `file`; an empty path or a file that is not there is no file, since no
    // file is the default.
    static Settings Read(const std::filesystem::path& file);
    // Text as if read from a file called `name`.
    static Settings FromText(std::string_view text, const std::string& name);

    // Not empty when the file cannot be used: it is not a regular file, too long, cannot
    // be read, or a line is not of the form "key = value" (the first such line is named).
    // One line naming the file, and the line where there is one. Nobody then gets any
    // line of it: a half-read file would drive the scanners with half a setting.
    const std::string& Problem() const { return problem_; }

    // Declares the keys one part of the program reads and gives their lines, in the
    // file's order (where a key repeats, the part decides; the last one usually counts).
    // A key that another part has declared already is a fault of the program, not of the
    // file: std::logic_error.
    std::vector<SettingEntry> Declare(std::initializer_list<std::string_view> keys);

    // One line on err for each line whose key no part declared (up to a malformed line),
    // naming file and line;
    // the rest of the file still counts, so a file written for a later version still
    // drives this one. Called once, after every part has declared its keys.
    void ReportUnknownKeys(std::ostream& err) const;

private:
    std::vector<SettingEntry> entries_;
    std::set<std::string, std::less<>> declared_;
    std::string problem_;
};

}  // namespace lumiroute
