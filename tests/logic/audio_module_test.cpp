// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/audio_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lumiroute {
namespace {

void Ignore(void*, const BeatReport&) {}

TEST(AudioModule, CandidatesAreTheInstalledFolderThenBesideTheBinary) {
    const auto candidates = AudioModuleCandidates();
    ASSERT_EQ(candidates.size(), 2u);
    const std::string own = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(candidates[0].find(".."), std::string::npos) << candidates[0];
    EXPECT_NE(candidates[0].find("/lumiroute/lumiroute-audio.so"), std::string::npos) << candidates[0];
    EXPECT_EQ(candidates[1], own + "/lumiroute-audio.so");
}

TEST(AudioModule, WhatCannotBeLoadedIsOneLineAndNoDevice) {
    const auto folder = std::filesystem::temp_directory_path() / "lumiroute_audio_module_test";
    std::filesystem::create_directories(folder);
    const std::string junk = (folder / "lumiroute-audio.so").string();
    std::ofstream(junk) << "not a library";
    // A library of another build: one without this build's entry (the C library will do).
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::fputs), &info), 0);
    struct Case {
        std::vector<std::string> candidates;
        const char* says;
    } cases[] = {
        {{}, "not installed"},
        {{(folder / "nothing" / "lumiroute-audio.so").string()}, "not installed (no lumiroute-audio.so at"},
        {{(folder / "nothing.so").string(), junk}, "cannot load"},
        {{info.dli_fname}, "belongs to another build"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_EQ(StartAudioDevice(c.candidates, {}, Ignore, nullptr, problem), nullptr) << c.says;
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lumiroute
