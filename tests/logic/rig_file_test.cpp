// SPDX-License-Identifier: GPL-3.0-or-later
// The rig file read at start: through the one settings reader, every line that cannot be
// taken named on its own line while the rest still counts, and nothing that could hold
// the start-up.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/rig_file.h"
#include "temp_folder.h"

namespace lumiroute::testing {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(RigFileAtStart, GoodLinesCountAndEachBadOneIsNamedByFileAndLine) {
    TempFolder folder;
    const std::string path = folder.Path("rig.conf");
    std::ofstream(path) << "# four scanners on the truss\n"
                           "follow = selected\n"
                           "slot 2 = follows invert-pan offset 2\n"
                           "slot 3 = follows sideways\n"
                           "slot 1 = follows\n"
                           "slot 9 = follows\n"
                           "slot 4 = follows invert-tilt swap   # upside down\n"
                           "slot 5 = offset 100\n";
    std::ostringstream err;
    const RigSettings rig = ReadRigFile(path, err);

    RigSettings want;
    want.follow_selected = true;
    want.by_slot[2] = {.follows = true, .mounting = {.invert_pan = true, .offset = 2}};
    want.by_slot[4] = {.follows = true, .mounting = {.invert_tilt = true, .swap = true}};
    EXPECT_EQ(rig, want);

    const std::vector<std::string> said = Lines(err.str());
    ASSERT_EQ(said.size(), 4u) << err.str();
    // Each names where it stands; which comes first is the reader's business.
    for (const char* where : {"rig.conf:4: ", "rig.conf:5: ", "rig.conf:6: ", "rig.conf:8: "}) {
        SCOPED_TRACE(where);
        int found = 0;
        for (const std::string& line : said) found += line.find(where) != std::string::npos;
        EXPECT_EQ(found, 1) << err.str();
    }
}

TEST(RigFileAtStart, NoRigFromAFileThatCannotBeReadAndNothingToSayWithoutOne) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::function<std::string()> make;  // the file's path
        std::size_t lines_said;
    };
    const std::vector<Case> cases = {
        {"no file", [&] { return folder.Path("missing.conf"); }, 0},
        {"no folder either", [&] { return folder.Path("nowhere/rig.conf"); }, 0},
        {"a line without '='",
         [&] {
             std::ofstream(folder.Path("half.conf")) << "follow = selected\nslot 2 follows\nslot 3 = follows\n";
             return folder.Path("half.conf");
         },
         1},
        // Opened as a file would be, a FIFO nobody writes would hold the start-up for ever.
        {"a FIFO",
         [&] {
             EXPECT_EQ(mkfifo(folder.Path("fifo.conf").c_str(), 0600), 0);
             return folder.Path("fifo.conf");
         },
         1},
        {"a folder",
         [&] {
             std::filesystem::create_directory(folder.Path("dir.conf"));
             return folder.Path("dir.conf");
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        std::ostringstream err;
        EXPECT_EQ(ReadRigFile(path, err), RigSettings{});
        EXPECT_EQ(Lines(err.str()).size(), c.lines_said) << err.str();
        if (c.lines_said > 0)
            EXPECT_NE(err.str().find(std::filesystem::path(path).filename().string()), std::string::npos);
    }
}

}  // namespace
}  // namespace lumiroute::testing
