#pragma once

// Show files on disk: the whole image read in one piece, and written to a temporary
// file in the same folder that replaces the target only when it is complete, so a
// failed save never destroys the previous file. Failures are FileErrors with the
// program's texts.

#include <cstddef>
#include <span>
#include <string>

namespace lumiroute {

// The text of a failed file step with the system's error code `err`. `path` tells a
// missing file ("Datei nicht gefunden") from a missing folder ("Ungültiger Dateiname").
std::string FileErrorText(int err, const std::string& path);

// Reads up to out.size() bytes from the start of the file; returns how many there were.
std::size_t ReadShowFile(const std::string& path, std::span<std::uint8_t> out);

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
