// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/settings.h"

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

#include "base/ipv4.h"
#include "dmx/artnet_dmx.h"
#include "dmx/dmx_library.h"
#include "dmx/memory_dmx.h"
#include "dmx/sacn_dmx.h"
#include "dmx/settings_file.h"
#include "dmx/udp_transport.h"
#include "remote/osc_settings.h"
#include "remote/web_setting.h"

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

    // What a start does with the file: the backend it makes with this LUMIROUTE_DMX
    // (nullptr: unset) and what the remotes make of their lines, every part declaring
    // its keys as the program does, and what it all wrote before the window.
    std::string Start(const char* variable = nullptr) {
        err_.str("");
        Settings settings = Settings::Read(File());
        dmx_ = CreateDmxInterfaceFromSettings(variable, settings, err_);
        osc_ = remote::ReadOscSettings(settings);
        web_ = web::ReadWebSetting(settings);
        settings.ReportUnknownKeys(err_);
        return Describe(*dmx_);
    }

    testing::TempFolder folder_;
    std::ostringstream err_;
    std::unique_ptr<DmxInterface> dmx_;
    remote::OscSettings osc_;
    web::WebSetting web_;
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
        // A key of a part that is off still belongs to it.
        {"osc_allow = 192.0.2.0/24\nweb_code = 12345678\noutput = sacn\n", "sacn multicast", ""},
        // Unknown keys before a malformed line are named too: they may be why it is there.
        {"colour = blue\noutput artnet\n", "fails: @2: \"output artnet\" is not of the form \"key = value\"",
         "@1: unknown key \"colour\" ignored\n"},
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
    Start();
    DmxInterface* dmx = dmx_.get();
    EXPECT_EQ(err_.str(), "") << "nothing before the program's Start";
    for (int attempt = 0; attempt < 2; ++attempt) {
        err_.str("");
        EXPECT_EQ(dmx->DmxOpen(1), 0);
        EXPECT_EQ(WithoutForms(err_.str()),
                  "DMX output not available: " + File() + ":1: output = \"nonsense\": unknown backend");
        EXPECT_EQ(testing::Lines(err_), 1);
    }
}

TEST_F(SettingsFileTest, TheVariableWinsOverTheFile) {
    Write("output = sacn\nosc = 9000\n");
    EXPECT_EQ(Start("artnet:192.0.2.3"), "artnet 192.0.2.3:6454");
    EXPECT_EQ(Start("memory"), "memory");
    EXPECT_EQ(Start("nonsense"), "fails: LUMIROUTE_DMX=\"nonsense\": unknown backend");
    EXPECT_EQ(err_.str(), "") << "the output line is still the DMX library's own";
    EXPECT_TRUE(osc_.enabled);

    // A file that cannot be used drives no remote either, and nothing else would say so.
    Write("output = sacn\nthis line is wrong\nosc = 9000\n");
    EXPECT_EQ(Start("memory"), "memory");
    EXPECT_EQ(
        err_.str(),
        File() + ":2: \"this line is wrong\" is not of the form \"key = value\"; the settings file is not used\n");
    EXPECT_FALSE(osc_.enabled);
    // Set but empty is unset, as it always was: the file counts.
    EXPECT_EQ(Start(""), "fails: " + File() + ":2: \"this line is wrong\" is not of the form \"key = value\"");
}

TEST_F(SettingsFileTest, WhatIsNoReadableSettingsFile) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string made;  // "@" stands for the file's name
        bool remotes_on;
    };
    const std::string file = File();
    // Every part's lines, so that a reader of its own would show where it differs.
    const std::string lines = "output = sacn\nosc = 9000\nweb = 8080\n";
    const Case cases[] = {
        {"no file", [] {}, "memory", false},
        {"no folder", [&] { fs::remove_all(folder_.Path("config")); }, "memory", false},
        // With no writer, a blocking open would never return.
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }, "fails: @: not a regular file", false},
        {"a folder", [&] { fs::create_directory(file); }, "fails: @: not a regular file", false},
        {"a file in place of the folder",
         [&] {
             fs::remove_all(folder_.Path("config/lumiroute"));
             std::ofstream(folder_.Path("config/lumiroute")) << lines;
         },
         "memory", false},
        {"exactly the largest size",
         [&] { std::ofstream(file) << lines << std::string(kMaxSettingsFileSize - lines.size(), '#'); },
         "sacn multicast", true},
        {"one byte more",
         [&] { std::ofstream(file) << lines << std::string(kMaxSettingsFileSize - lines.size() + 1, '#'); },
         "fails: @: longer than 64 KiB, not a settings file", false},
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
        EXPECT_EQ(osc_.enabled, c.remotes_on);
        EXPECT_EQ(web_.listen.has_value(), c.remotes_on);
        EXPECT_EQ(osc_.problem + web_.problem, "") << "the output's reason is the one report";
    }
}

// Whatever the key, a line that is not "key = value" gets the one answer: the file is
// not used, "Start" fails naming the line, and no remote starts from half a file.
TEST_F(SettingsFileTest, ALineWithoutEqualsSignStopsEveryPart) {
    const char* lines[] = {"output artnet", "osc 9000", "web 8080", "= 9000", "osc_allow"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        Write(std::string("osc = 9000\nweb = 8080\n") + line + "\noutput = sacn\n");
        EXPECT_EQ(Start(), "fails: " + File() + ":3: \"" + line + "\" is not of the form \"key = value\"");
        EXPECT_FALSE(osc_.enabled);
        EXPECT_FALSE(web_.listen);
        EXPECT_EQ(err_.str(), "");
    }
}

TEST_F(SettingsFileTest, UnknownKeysAreNamedOnceAfterEveryPartHasDeclaredItsOwn) {
    Write(
        "output = sacn\nosc = 9000\nosc_reply_port = 9001\nosc_allow = 192.0.2.0/24\nweb = 8080\n"
        "web_code = 12345678\ncolour = blue\nbeat_source = tap\ncolour = red\n");
    EXPECT_EQ(Start(), "sacn multicast");
    EXPECT_EQ(err_.str(), File() + ":7: unknown key \"colour\" ignored\n" + File() +
                              ":8: unknown key \"beat_source\" ignored\n" + File() +
                              ":9: unknown key \"colour\" ignored\n");
    EXPECT_TRUE(osc_.enabled);
    EXPECT_EQ(osc_.reply_port, 9001);
    EXPECT_EQ(web_.code, "12345678");
}

TEST(Settings, AKeyDeclaredByTwoPartsIsAFaultOfTheProgram) {
    Settings settings = Settings::FromText("output = sacn\nosc = 9000\n", "f");
    // The program's own parts share one reader without a clash.
    ReadOutputSetting(settings);
    remote::ReadOscSettings(settings);
    web::ReadWebSetting(settings);
    EXPECT_THROW(settings.Declare({"beat_source", "osc"}), std::logic_error);
    EXPECT_THROW(ReadOutputSetting(settings), std::logic_error);
    EXPECT_THROW(Settings().Declare({"midi", "midi"}), std::logic_error);
}

TEST(Settings, EachPartGetsItsOwnLinesInTheFilesOrder) {
    // Any file in this form, a rig's too, is read the same way.
    Settings settings = Settings::FromText("a = 1\n b\t=\t2 # two\r\nc = 3\na = x = y\nc=\n", "rig.conf");
    EXPECT_EQ(settings.Problem(), "");
    const std::vector<SettingEntry> expected = {
        {"a", "1", "rig.conf:1"}, {"c", "3", "rig.conf:3"}, {"a", "x = y", "rig.conf:4"}, {"c", "", "rig.conf:5"}};
    EXPECT_EQ(settings.Declare({"a", "c"}), expected);
    EXPECT_EQ(settings.Declare({"b"}), (std::vector<SettingEntry>{{"b", "2", "rig.conf:2"}}));
    std::ostringstream err;
    settings.ReportUnknownKeys(err);
    EXPECT_EQ(err.str(), "");
}

TEST(Settings, LocalhostIsThisMachineInEveryKey) {
    Settings settings =
        Settings::FromText("osc = localhost:9000\nosc_allow = localhost,LocalHost/32\nweb = localhost:8080\n", "f");
    const remote::OscSettings osc = remote::ReadOscSettings(settings);
    ASSERT_TRUE(osc.enabled) << osc.problem;
    EXPECT_EQ(osc.address, INADDR_LOOPBACK);
    EXPECT_EQ(osc.allow, (std::vector<remote::Cidr>{{0x7F000000U, 8}, {INADDR_LOOPBACK, 32}}));
    const web::WebSetting web = web::ReadWebSetting(settings);
    ASSERT_TRUE(web.listen) << web.problem;
    EXPECT_EQ(*web.listen, (web::ListenAddress{"127.0.0.1", 8080}));

    // An output host is looked up on the output's own thread; localhost never gets that far.
    int asked = 0;
    std::ostringstream err;
    UdpTransport transport("localhost", 6454, "Test output", err, [&asked](const std::string&, in_addr&, std::string&) {
        ++asked;
        return false;
    });
    EXPECT_TRUE(transport.Open()) << err.str();
    EXPECT_EQ(asked, 0);
}

TEST(Settings, AddressesAndPortsAreReadAlikeEverywhere) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> address;
    };
    const Case addresses[] = {
        {"192.0.2.1", 0xC0000201U},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFFU},
        {"LOCALHOST", 0x7F000001U},
        {"192.0.2.01", {}},
        {"256.0.0.1", {}},
        {"192.0.2", {}},
        {"192.0.2.1.5", {}},
        {"192.0.2.", {}},
        {"", {}},
        {"stage", {}},
        {" 192.0.2.1", {}},
    };
    for (const Case& c : addresses) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIpv4(c.text), c.address);
    }
    for (const char* bad : {"0", "65536", "", "+80", " 80", "80x", "000080"}) EXPECT_FALSE(ParsePort(bad)) << bad;
    EXPECT_EQ(ParsePort("65535"), 65535);
    EXPECT_EQ(ParsePort("01"), 1);
}

TEST(Settings, OscLinesAndWhatIsWrongWithThem) {
    struct Case {
        const char* text;
        std::string listen;  // "ADDRESS:PORT", or empty when off
        std::string problem;
    };
    const Case cases[] = {
        {"osc = 9000", "127.0.0.1:9000", ""},
        {"osc = 0.0.0.0:9000\nosc = 192.0.2.10:9001", "192.0.2.10:9001", ""},
        {"osc_allow = 192.0.2.0/24", "", ""},
        {"osc = 192.0.2.01:9000", "", "f:1: osc = \"192.0.2.01:9000\": expected ADDRESS:PORT or PORT"},
        {"osc = 9000\nosc_reply_port = 0", "", "f:2: osc_reply_port = \"0\": expected a port 1..65535"},
        {"osc = 9000\nosc_allow = 192.0.2.0/24,, 198.18.0.0/15", "",
         "f:2: osc_allow = \"192.0.2.0/24,, 198.18.0.0/15\": expected ADDRESS/BITS[,ADDRESS/BITS...]"},
        {"osc = 9000\nosc_allow = 192.0.2.0/33", "",
         "f:2: osc_allow = \"192.0.2.0/33\": expected ADDRESS/BITS[,ADDRESS/BITS...]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings settings = Settings::FromText(c.text, "f");
        const remote::OscSettings osc = remote::ReadOscSettings(settings);
        EXPECT_EQ(osc.enabled ? remote::FormatAddress(osc.address) + ":" + std::to_string(osc.port) : "", c.listen);
        EXPECT_EQ(osc.problem, c.problem);
    }
    Settings settings =
        Settings::FromText("osc = 9000\nosc_reply_port = 9001\nosc_allow = 192.0.2.0/24, 198.51.100.1", "f");
    const remote::OscSettings osc = remote::ReadOscSettings(settings);
    EXPECT_EQ(osc.reply_port, 9001);
    EXPECT_EQ(osc.allow, (std::vector<remote::Cidr>{{0xC0000200U, 24}, {0xC6336401U, 32}}));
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
    Settings settings = Settings::Read(SettingsFilePath());
    EXPECT_NE(dynamic_cast<MemoryDmx*>(CreateDmxInterfaceFromEnvironment(settings).get()), nullptr);
}

}  // namespace
}  // namespace lumiroute
