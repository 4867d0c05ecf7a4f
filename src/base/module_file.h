// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's optional parts (the OLA output, the audio input, Ableton Link) are
// modules loaded only when chosen, so that their libraries cost nothing otherwise. Each
// exports one entry whose name carries a stamp of the headers both sides compile, so a
// module from another build is refused rather than called with another layout.

#include <string>
#include <vector>

namespace lumiroute {

// Where a module may be: `installed_dir` relative to the running binary's own folder
// (the installed layout), then beside that binary (the build tree). Never the current
// folder or a path from the environment: whoever can put a file there must not get
// code into the program.
std::vector<std::string> ModuleCandidates(const std::string& installed_dir, const std::string& file_name);

// What a module is, for its problems: `what` begins them ("the OLA output"), `file_name`
// is the module's file, `package` the Debian package that has it, `libraries` what its
// libraries' packages are (either may be empty).
struct ModuleKind {
    std::string what;
    std::string file_name;
    std::string package;
    std::string libraries;
};

// The module's entry point `entry`, from the first of `candidates` that is a regular
// file. Nothing, with one line in `problem`, when there is no such file, the module or
// its libraries cannot load, or it has no such entry (a module of another build). The
// module stays loaded for the rest of the process: a thread may still be running in
// its code.
void* FindModuleEntry(const std::vector<std::string>& candidates, const std::string& entry, const ModuleKind& kind,
                      std::string& problem);

}  // namespace lumiroute
