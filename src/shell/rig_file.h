// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rig file as the program starts with it.

#include <filesystem>
#include <iosfwd>

#include "panel/rig.h"

namespace lumiroute {

// The settings `file` (rig.conf) holds, read through the one settings reader: no file is
// a rig that does not follow. Each line that cannot be taken is one line on `err`,
// naming file and line, and the rest of the file still counts; a file the reader
// refuses as a whole (not a regular file, too long, a line without '=') is one line
// and no rig.
RigSettings ReadRigFile(const std::filesystem::path& file, std::ostream& err);

}  // namespace lumiroute
