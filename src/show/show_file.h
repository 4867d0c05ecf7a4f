// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Show files on disk. Reading takes only a regular file that holds a whole show, read
// without ever blocking. Writing replaces the file as WriteFileAtomically does, so a
// failed save never destroys the previous file. Failures are FileErrors with the
// program's texts.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/atomic_write.h"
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

}  // namespace lumiroute
