#pragma once

// Show files on disk. Reading takes only a regular file that holds a whole show, read
// without ever blocking. Writing goes to a temporary file beside the final target
// (symbolic links followed) that replaces it only when complete, keeping its owner,
// group and mode, so a failed save never destroys the previous file; where that is not
// possible (a folder that takes no new file, a file with several names or of an owner
// the temporary file cannot be given) the file is written in place. Failures are
// FileErrors with the program's texts.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "show/show_data.h"

namespace lumiroute {

// The text of a failed file step with the system's error code `err`. `path` tells a
// missing file ("Datei nicht gefunden") from a missing folder ("Ungültiger Dateiname").
std::string FileErrorText(int err, const std::string& path);
// The text for a file that is no show: not a regular file, too short, or holding values
// that no show can hold.
std::string NotAShowText(const std::string& path);

// Fills `out` with the first bytes of the show file `path`, or throws the FileError of
// NotAShowText when the file cannot be a show: not a regular file, shorter than a show,
// or holding a negative step time, a channel value or a step count outside 0..255.
// Never blocks on a FIFO or a device.
void ReadShowFile(const std::string& path, std::span<std::uint8_t, ShowData::kImageSize> out);

// Writes `image` as the whole content of `path`.
void WriteShowFile(const std::string& path, std::span<const std::uint8_t> image);

bool FileExists(const std::string& path);

// What the window shows of a show file: its name without the folder, with four
// characters removed from the name's first "." on ("Show.lrt" -> "Show").
std::string ShowNameOf(const std::string& path);
// The folder of a path: up to its last "/", without it unless it is the root.
std::string FolderOf(const std::string& path);
// The name of a path without its folder.
std::string FileNameOf(const std::string& path);

}  // namespace lumiroute
