#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace lumiroute {

// Where the DMX interface library keeps its setting, for a start from the desktop menu,
// which never sees the shell's variables: $XDG_CONFIG_HOME/lumiroute/lumiroute.conf,
// else $HOME/.config/lumiroute/lumiroute.conf; empty when neither variable gives an
// absolute path.
std::filesystem::path SettingsFilePath();

// The whole settings file, or nullopt with `problem` set; a file that is not there
// leaves `problem` empty, since no file is the default. Only a regular file of at most
// kMaxSettingsFileSize bytes is read, opened without blocking.
std::optional<std::string> ReadSettingsText(const std::filesystem::path& file, std::string& problem);

// What the settings file says about the output.
struct OutputSetting {
    // The same forms as LUMIROUTE_DMX; empty means the default (memory).
    std::string value;
    // Where value came from, as messages name it: "FILE:LINE". Empty with no value.
    std::string origin;
    // Not empty when the file cannot be used (a malformed line, a file that cannot be
    // read): the one-line reason, naming the file and line, that every open reports.
    std::string problem;
};

// Reads `key = value` lines; blank lines and everything after a '#' count for nothing.
// `output` sets the output (the last one counts). A key it does not know gets one line
// on err, naming file and line, and the rest of the file still counts, so a file
// written for a later version still drives this one. A missing file is the default.
//
// Only a regular file of at most kMaxSettingsFileSize bytes is read, opened without
// blocking: a FIFO there must not hold the start-up before any window appears.
inline constexpr std::size_t kMaxSettingsFileSize = std::size_t{64} * 1024;
OutputSetting ReadOutputSetting(const std::filesystem::path& file, std::ostream& err);

}  // namespace lumiroute
