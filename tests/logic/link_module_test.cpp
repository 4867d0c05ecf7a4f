// SPDX-License-Identifier: GPL-3.0-or-later
// The Link module's loader. The module itself joins a network session, so it runs only
// inside the network namespaces of tests/peer/link_session.sh.
#include "beat/link_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace lumiroute {
namespace {

void NoReport(void*, const BeatReport&) {}

TEST(LinkModule, WhatCannotStartGivesNoDeviceAndOneLine) {
    testing::TempFolder folder;
    const std::string not_a_module = folder.Path(kLinkModuleName);
    std::ofstream(not_a_module) << "not ELF\n";
    Dl_info libstdcxx{};  // a real shared library, without the entry point
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::terminate), &libstdcxx), 0);
    struct Case {
        std::vector<std::string> candidates;
        const char* why;
    };
    const Case cases[] = {
        {{}, "not installed"},
        {{folder.Path("none.so")}, "not installed"},
        {{folder.Path("")}, "not installed"},  // a folder is no module
        {{not_a_module}, "cannot load"},
        {{folder.Path("none.so"), libstdcxx.dli_fname}, "another build"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidates.empty() ? "(none)" : c.candidates.back());
        std::string problem = "stale";
        auto device = StartLinkDevice(c.candidates, LinkOptions{}, NoReport, nullptr, problem);
        EXPECT_EQ(device, nullptr);
        EXPECT_NE(problem.find("Ableton Link"), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
}

// Only where the program's own file is, never the current folder or the environment.
TEST(LinkModule, CandidatesAreBesideTheProgramOrInstalled) {
    const auto candidates = LinkModuleCandidates();
    ASSERT_EQ(candidates.size(), 2u);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string folder = std::string(self).substr(0, std::string(self).rfind('/') + 1);
    const std::string parent = folder.substr(0, folder.rfind('/', folder.size() - 2) + 1);
    EXPECT_EQ(candidates.front().rfind(parent, 0), 0u) << candidates.front();
    EXPECT_EQ(candidates.front().find(".."), std::string::npos) << candidates.front();
    EXPECT_NE(candidates.front().find("/lumiroute/" + std::string(kLinkModuleName)), std::string::npos);
    EXPECT_EQ(candidates.back(), folder + kLinkModuleName);
}

}  // namespace
}  // namespace lumiroute
