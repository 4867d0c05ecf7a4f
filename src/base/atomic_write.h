// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Replacing a file's whole content so that a failure part-way never destroys what it
// held. The bytes go to a temporary file beside the final target (symbolic links are
// followed, and stay links) that is renamed over it only when complete, keeping its
// owner, group and mode, and the folder is synced. Where that is not possible (a folder
// that takes no new file, a file with several names or of an owner the temporary file
// cannot be given) the file is written in place. A file the user may not write is
// refused as writing it in place would be.

#include <cstdint>
#include <span>
#include <string>

namespace lumiroute {

// How a WriteFileAtomically ended.
struct FileWrite {
    int error = 0;             // errno of the step that failed; 0 if none
    bool not_regular = false;  // the name reaches a folder, FIFO, device or socket: nothing written
    bool Ok() const { return error == 0 && !not_regular; }
};

FileWrite WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// The folder of a path: up to its last "/", without it unless it is the root.
std::string FolderOf(const std::string& path);
// The name of a path without its folder.
std::string FileNameOf(const std::string& path);

}  // namespace lumiroute
