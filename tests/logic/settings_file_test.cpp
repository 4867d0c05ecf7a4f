#include "dmx/settings_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "stream_lines.h"
#include "temp_folder.h"

#include "dmx/artnet_dmx.h"
#include "dmx/dmx_library.h"
#include "dmx/memory_dmx.h"
#include "dmx/sacn_dmx.h"

namespace lumiroute {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const char* value) {
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

// The reason without the list of forms that follows "; use ", which grows with every
// new output.
std::string WithoutForms(std::string reason) { return reason.substr(0, reason.find("; use ")); }

// What the library made of a setting, in one line: the backend and where it sends,
// or the reason every open gives.
std::string Describe(DmxInterface& dmx) {
    if (dynamic_cast<MemoryDmx*>(&dmx)) return "memory";
    if (auto* a = dynamic_cast<ArtNetDmx*>(&dmx)) return "artnet " + a->Host() + ":" + std::to_string(a->UdpPort());
    if (auto* s = dynamic_cast<SacnDmx*>(&dmx)) return s->Multicast() ? "sacn multicast" : "sacn " + s->Host();
    if (auto* f = dynamic_cast<FailingDmx*>(&dmx)) return "fails: " + WithoutForms(f->Reason());
    return "?";
}

class SettingsFileTest : public ::testing::Test {
protected:
    // The file where a start would look, inside this test's own folder: never the
    // user's real ~/.config.
    std::string File() const { return folder_.Path("config/lumiroute/lumiroute.conf"); }

    void Write(const std::string& text) {
        fs::create_directories(fs::path(File()).parent_path());
        std::ofstream(File(), std::ios::binary) << text;
    }

    // The backend a start makes with this LUMIROUTE_DMX (nullptr: unset), and what it
    // wrote at once.
    std::string Start(const char* variable = nullptr) {
        err_.str("");
        auto dmx = CreateDmxInterfaceFromSettings(variable, File(), err_);
        return Describe(*dmx);
    }

    testing::TempFolder folder_;
    std::ostringstream err_;
};

TEST_F(SettingsFileTest, OutputLineChoosesTheBackendLikeTheVariable) {
    struct Case {
        const char* text;
        std::string made;
        std::string said;  // at once, before any open; "@N" stands for "FILE:N"
    };
    const Case cases[] = {
        {"output = artnet:192.0.2.7\n", "artnet 192.0.2.7:6454", ""},
        {"output=sacn", "sacn multicast", ""},
        {"# where the scanners are\n\n  output\t=  sacn:192.0.2.9  # the stage node\r\n", "sacn 192.0.2.9", ""},
        {"output = memory\noutput = artnet:192.0.2.1:6455\n", "artnet 192.0.2.1:6455", ""},  // the last one counts
        {"", "memory", ""},
        {"# nothing set yet\n", "memory", ""},
        {"colour = blue\noutput = sacn\nOutput = memory\n", "sacn multicast",
         "@1: unknown key \"colour\" ignored\n@3: unknown key \"Output\" ignored\n"},
        {"output = bogus\n", "fails: @1: output = \"bogus\": unknown backend", ""},
        {"\n\noutput = sacn:192.0.2.9:5568\n",
         "fails: @3: output = \"sacn:192.0.2.9:5568\": sACN always uses UDP port 5568; give only the host", ""},
        {"output = ola:remote\n", "fails: @1: output = \"ola:remote\": \"ola\" takes no options", ""},
        {"output = sacn\nartnet:192.0.2.7\n", "fails: @2: \"artnet:192.0.2.7\" is not of the form \"key = value\"", ""},
        {"= sacn\n", "fails: @1: \"= sacn\" is not of the form \"key = value\"", ""},
        {"output =   # later\n", "fails: @1: \"output\" has no value", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Write(c.text);
        auto at = [&](std::string s) {
            for (std::size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, File() + ":");
            return s;
        };
        EXPECT_EQ(Start(), at(c.made));
        EXPECT_EQ(err_.str(), at(c.said));
    }

    // A NUL would cut the value short where it is handed on.
    Write(std::string("output = sacn\0x\n", 16));
    EXPECT_EQ(Start(), "fails: " + File() + ":1: \"output = sacn?x\" is not of the form \"key = value\"");
}

TEST_F(SettingsFileTest, AFailingLineSaysSoAtEveryOpenNamingFileAndLine) {
    Write("output = nonsense\n");
    auto dmx = CreateDmxInterfaceFromSettings(nullptr, File(), err_);
    EXPECT_EQ(err_.str(), "") << "nothing before the program's Start";
    for (int attempt = 0; attempt < 2; ++attempt) {
        err_.str("");
        EXPECT_EQ(dmx->DmxOpen(1), 0);
        EXPECT_EQ(WithoutForms(err_.str()),
                  "DMX output not available: " + File() + ":1: output = \"nonsense\": unknown backend");
        EXPECT_EQ(testing::Lines(err_), 1);
    }
}

TEST_F(SettingsFileTest, TheVariableWinsAndTheFileIsThenNotEvenRead) {
    Write("output = sacn\nthis line is wrong\n");
    EXPECT_EQ(Start("artnet:192.0.2.3"), "artnet 192.0.2.3:6454");
    EXPECT_EQ(Start("memory"), "memory");
    EXPECT_EQ(Start("nonsense"), "fails: LUMIROUTE_DMX=\"nonsense\": unknown backend");
    EXPECT_EQ(err_.str(), "");
    // Set but empty is unset, as it always was: the file counts.
    EXPECT_EQ(Start(""), "fails: " + File() + ":2: \"this line is wrong\" is not of the form \"key = value\"");
}

TEST_F(SettingsFileTest, WhatIsNoReadableSettingsFile) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string made;  // "@" stands for the file's name
    };
    const std::string file = File();
    const Case cases[] = {
        {"no file", [] {}, "memory"},
        {"no folder", [&] { fs::remove_all(folder_.Path("config")); }, "memory"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }, "fails: @: not a regular file"},
        {"a folder", [&] { fs::create_directory(file); }, "fails: @: not a regular file"},
        {"a file in place of the folder",
         [&] {
             fs::remove_all(folder_.Path("config/lumiroute"));
             std::ofstream(folder_.Path("config/lumiroute")) << "output = sacn\n";
         },
         "memory"},
        {"exactly the largest size",
         [&] { std::ofstream(file) << "output = sacn\n"
                                   << std::string(kMaxSettingsFileSize - 14, '#'); },
         "sacn multicast"},
        {"one byte more",
         [&] { std::ofstream(file) << "output = sacn\n"
                                   << std::string(kMaxSettingsFileSize - 13, '#'); },
         "fails: @: longer than 64 KiB, not a settings file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_.Path("config"));
        fs::create_directories(fs::path(file).parent_path());
        c.make();
        alarm(10);  // a FIFO that blocked the open would otherwise hang the suite
        std::string made = Start();
        alarm(0);
        for (std::size_t p; (p = made.find(file)) != std::string::npos;) made.replace(p, file.size(), "@");
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(err_.str(), "");
    }
}

TEST(SettingsFilePath, FollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* path;
    };
    const Case cases[] = {
        {"/x/config", "/home/op", "/x/config/lumiroute/lumiroute.conf"},
        {nullptr, "/home/op", "/home/op/.config/lumiroute/lumiroute.conf"},
        {"", "/home/op", "/home/op/.config/lumiroute/lumiroute.conf"},
        {"relative", "/home/op", "/home/op/.config/lumiroute/lumiroute.conf"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(SettingsFilePath().string(), c.path);
    }
}

TEST(SettingsFilePath, AStartWithNeitherVariableIsTheDefault) {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    ScopedEnv variable("LUMIROUTE_DMX", nullptr);
    EXPECT_NE(dynamic_cast<MemoryDmx*>(CreateDmxInterfaceFromEnvironment().get()), nullptr);
}

}  // namespace
}  // namespace lumiroute
