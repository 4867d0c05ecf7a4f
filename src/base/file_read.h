// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the small files the program takes from outside (its settings, the sACN source
// id, show files) and finding its configuration folder.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

namespace lumiroute {

// How a ReadRegularFile ended.
struct FileRead {
    std::size_t size = 0;      // bytes placed at the start of the buffer
    int error = 0;             // errno of the step that failed (stat, open, fstat, read, close); 0 if none
    bool not_regular = false;  // the name, or the file it opened, is a folder, FIFO, device or socket
    bool Ok() const { return error == 0 && !not_regular; }
};

// Reads the regular file `path` into `into`: the whole file, or as much as fills it (a
// longer file's rest is not read, so one byte more than is wanted tells the two apart).
// Never blocks and never opens anything but a regular file: the kind is checked before
// the open, so that opening a device has no side effects, and again on the open file,
// which is what is read; O_NONBLOCK keeps a FIFO that took the name meanwhile from
// holding the open. On a failure the buffer's content is undefined.
FileRead ReadRegularFile(const std::filesystem::path& path, std::span<std::byte> into);

// The file `name` in the program's configuration folder: $XDG_CONFIG_HOME/lumiroute,
// else $HOME/.config/lumiroute. Empty when neither variable gives an absolute path.
std::filesystem::path ConfigFilePath(std::string_view name);

}  // namespace lumiroute
