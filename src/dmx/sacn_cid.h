// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "dmx/sacn_packet.h"

namespace lumiroute {

// A fresh random UUID (version 4).
SacnCid RandomCid();

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case; parsing also takes upper case
// and surrounding white space, and nothing else.
std::string FormatCid(const SacnCid& cid);
std::optional<SacnCid> ParseCid(std::string_view text);

// Where this installation keeps its CID: $XDG_CONFIG_HOME/lumiroute/sacn-cid, else
// $HOME/.config/lumiroute/sacn-cid; empty when neither variable gives an absolute path.
std::filesystem::path SacnCidPath();

// The CID kept in `file`, created there (with its folder) on first use. Receivers
// that arbitrate or remember sources need the same CID run after run, so a CID that
// cannot be kept is used for this run only, and err hears of it once.
SacnCid InstallationCid(const std::filesystem::path& file, std::ostream& err);

}  // namespace lumiroute
