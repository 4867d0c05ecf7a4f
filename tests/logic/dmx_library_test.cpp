// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/dmx_library.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "network_doubles.h"
#include "recording_port.h"
#include "stream_lines.h"
#include "temp_folder.h"

#include "dmx/artnet_dmx.h"
#include "dmx/memory_dmx.h"
#include "dmx/sacn_dmx.h"

namespace lumiroute {
namespace {

using testing::Lines;

TEST(MemoryDmx, KeepsLevelsAndAcceptsOnlyPortsOneToThree) {
    MemoryDmx dmx;
    dmx.DmxSetChannel(1, 10);  // before open: kept
    EXPECT_EQ(dmx.DmxOpen(0), 0);
    EXPECT_EQ(dmx.DmxOpen(4), 0);
    EXPECT_FALSE(dmx.IsOpen());
    for (int port : {1, 2, 3}) EXPECT_EQ(dmx.DmxOpen(port), 1);
    EXPECT_TRUE(dmx.IsOpen());

    dmx.DmxSetChannel(480, 255);
    dmx.DmxSetChannel(0, 5);
    dmx.DmxSetChannel(481, 5);
    dmx.DmxSetChannel(2, 256);
    dmx.DmxSetChannel(1, -1);
    EXPECT_EQ(dmx.Channel(1), 10);
    EXPECT_EQ(dmx.Channel(2), 0);
    EXPECT_EQ(dmx.Channel(480), 255);
    EXPECT_EQ(dmx.Channel(481), 0);

    dmx.DmxClose();
    dmx.DmxClose();
    EXPECT_FALSE(dmx.IsOpen());
    EXPECT_EQ(dmx.Channel(480), 255);
}

TEST(DmxLibrary, MemorySettings) {
    for (const char* setting : {static_cast<const char*>(nullptr), "", "memory"}) {
        SCOPED_TRACE(setting ? setting : "(unset)");
        std::ostringstream err;
        auto dmx = CreateDmxInterface(setting, err);
        ASSERT_NE(dynamic_cast<MemoryDmx*>(dmx.get()), nullptr);
        EXPECT_EQ(dmx->DmxOpen(1), 1);
        EXPECT_EQ(err.str(), "");
    }
}

TEST(DmxLibrary, ArtNetSettingsPickHostAndPort) {
    struct Case {
        const char* setting;
        const char* host;
        int port;
        bool open;  // only where the host is loopback: opening sends nothing by itself
    };
    const Case cases[] = {
        {"artnet:127.0.0.1", "127.0.0.1", 6454, true}, {"artnet:localhost:7000", "localhost", 7000, true},
        {"artnet:127.0.0.1:1", "127.0.0.1", 1, true},  {"artnet:2.255.255.255:65535", "2.255.255.255", 65535, false},
        {"artnet:node-a", "node-a", 6454, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        std::ostringstream err;
        auto dmx = CreateDmxInterface(c.setting, err);
        auto* artnet = dynamic_cast<ArtNetDmx*>(dmx.get());
        ASSERT_NE(artnet, nullptr);
        EXPECT_EQ(artnet->Host(), c.host);
        EXPECT_EQ(artnet->UdpPort(), c.port);
        if (c.open) {
            EXPECT_EQ(dmx->DmxOpen(1), 1);
        }
        EXPECT_EQ(err.str(), "");
    }
}

TEST(DmxLibrary, BadSettingsFailAtOpenWithOneLineNamingThem) {
    for (const char* setting :
         {"artnet@", "artnet:", "artnet::6454", "artnet:h:", "artnet:h:0", "artnet:h:x", "artnet:h:65536",
          "artnet:h:-1", "artnet:h:1:2", "foo", "Memory", "sacn:", "sacn:h:5568", "sacnx", "ola:1"}) {
        SCOPED_TRACE(setting);
        std::ostringstream err;
        auto dmx = CreateDmxInterface(setting, err);
        ASSERT_NE(dmx, nullptr);
        EXPECT_EQ(err.str(), "") << "nothing to say until the program opens it";
        dmx->DmxSetChannel(1, 1);
        dmx->EndOfEvent();
        dmx->DmxClose();
        EXPECT_NE(dmx->DmxOpen(1), 1);
        EXPECT_EQ(Lines(err), 1);
        EXPECT_NE(err.str().find(std::string("\"") + setting + "\""), std::string::npos) << err.str();
    }
}

// Only built, never opened: an open discovery polls every interface of the machine.
TEST(DmxLibrary, ArtNetWithoutAHostDiscoversOnEveryInterfaceOrOnTheOneNamed) {
    struct Case {
        const char* setting;
        const char* interface;
    };
    for (const Case& c : {Case{"artnet", ""}, Case{"artnet@eth0", "eth0"}, Case{"artnet@br-stage.2", "br-stage.2"}}) {
        SCOPED_TRACE(c.setting);
        std::ostringstream err;
        auto dmx = CreateDmxInterface(c.setting, err);
        auto* artnet = dynamic_cast<ArtNetDmx*>(dmx.get());
        ASSERT_NE(artnet, nullptr);
        EXPECT_TRUE(artnet->Discovering());
        EXPECT_EQ(artnet->Interface(), c.interface);
        EXPECT_EQ(err.str(), "");
    }
    auto fixed = CreateDmxInterface("artnet:127.0.0.1", std::cerr);
    EXPECT_FALSE(dynamic_cast<ArtNetDmx&>(*fixed).Discovering());
}

// Only built, never opened: an open multicast output would send its goodbye to the
// real network when destroyed.
TEST(DmxLibrary, SacnSettingsPickMulticastOrOneHost) {
    struct Case {
        const char* setting;
        const char* host;  // empty for multicast
    };
    const Case cases[] = {{"sacn", ""}, {"sacn:127.0.0.1", "127.0.0.1"}, {"sacn:node-b.local", "node-b.local"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        std::ostringstream err;
        auto dmx = CreateDmxInterface(c.setting, err);
        auto* sacn = dynamic_cast<SacnDmx*>(dmx.get());
        ASSERT_NE(sacn, nullptr);
        EXPECT_EQ(sacn->Multicast(), std::string(c.host).empty());
        EXPECT_EQ(sacn->Host(), c.host);
        EXPECT_EQ(sacn->UdpPort(), 5568);
        EXPECT_EQ(err.str(), "");
    }
}

TEST(DmxLibrary, AnOverlongOrMultiLineSettingIsShownShortOnOneLine) {
    for (const std::string& setting : {"artnet:h:" + std::string(5000, '9'), std::string("foo\nbar\n")}) {
        std::ostringstream err;
        auto dmx = CreateDmxInterface(setting.c_str(), err);
        EXPECT_NE(dmx->DmxOpen(1), 1);
        EXPECT_EQ(Lines(err), 1) << err.str();
        EXPECT_LT(err.str().size(), 300u) << err.str();
    }
}

TEST(DmxLibrary, UnresolvableHostFailsAtOpenWithOneLine) {
    std::ostringstream err;
    auto dmx = CreateDmxInterface("artnet:no-such-host.invalid", err);
    EXPECT_NE(dmx->DmxOpen(1), 1);
    EXPECT_EQ(Lines(err), 1);
    EXPECT_NE(err.str().find("no-such-host.invalid"), std::string::npos) << err.str();
    dmx->DmxSetChannel(1, 1);
    dmx->EndOfEvent();
    dmx->DmxClose();
}

// What the fuzzer relies on to feed any setting: through the seams, a host is never
// looked up (one that cannot be resolved opens all the same) and every datagram goes to
// the port given, with the destination the setting named.
TEST(DmxLibrary, SeamsSendOnlyThroughTheirPort) {
    testing::ManualPacerClock clock;
    testing::RecordingNetwork network;
    OutputSeams seams;
    seams.ports = network.Ports();
    Ipv4Interface lan{"lan0", {htonl(0xC0000201)}, {htonl(0xFFFFFF00)}, {htonl(0xC00002FF)}};  // 192.0.2.1/24
    seams.interfaces = [lan] { return std::vector<Ipv4Interface>{lan}; };
    seams.clock = &clock;
    struct Case {
        const char* setting;
        std::size_t size;  // of the first datagram: a frame, or discovery's poll
        const char* to;
    };
    for (const Case& c :
         {Case{"artnet:no-such-host.invalid", kArtDmxPacketSize, "0.0.0.0:6454"},
          Case{"artnet:192.0.2.7:7000", kArtDmxPacketSize, "192.0.2.7:7000"},
          Case{"artnet@lan0", kArtPollSize, "192.0.2.255:6454"}, Case{"sacn", kSacnPacketSize, "239.255.0.1:5568"},
          Case{"sacn:no-such-host.invalid", kSacnPacketSize, "0.0.0.0:5568"}}) {
        SCOPED_TRACE(c.setting);
        network.Take();
        std::ostringstream err;
        auto dmx = CreateDmxInterface(c.setting, err, &seams);
        ASSERT_EQ(dmx->DmxOpen(1), 1);
        dmx->DmxSetChannel(1, 7);
        dmx->EndOfEvent();
        if (auto* artnet = dynamic_cast<ArtNetDmx*>(dmx.get())) artnet->Poll();
        dmx->DmxClose();
        const auto sent = network.Take();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front().bytes.size(), c.size);
        EXPECT_EQ(sent.front().To() + ":" + std::to_string(sent.front().port), c.to);
        EXPECT_EQ(err.str(), "");
    }
    // The daemon's client has no offline form: refused rather than connected.
    std::ostringstream err;
    EXPECT_NE(CreateDmxInterface("ola", err, &seams)->DmxOpen(1), 1);
    EXPECT_NE(err.str().find("no offline form"), std::string::npos) << err.str();
}

TEST(DmxLibrary, EnvironmentSettingIsRead) {
    const char* saved = std::getenv("LUMIROUTE_DMX");
    const bool had = saved != nullptr;
    const std::string restore = had ? saved : "";
    // Unset, the variable leaves the choice to the settings file: an empty folder's, not
    // the user's.
    const char* saved_config = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> restore_config =
        saved_config ? std::optional<std::string>(saved_config) : std::nullopt;
    testing::TempFolder config;
    setenv("XDG_CONFIG_HOME", config.Path("").c_str(), 1);

    unsetenv("LUMIROUTE_DMX");
    // A start reads the settings once: each output made here has a reader of its own.
    auto from_environment = [] {
        Settings none;
        return CreateDmxInterfaceFromEnvironment(none);
    };
    EXPECT_NE(dynamic_cast<MemoryDmx*>(from_environment().get()), nullptr);
    setenv("LUMIROUTE_DMX", "artnet:127.0.0.1:9", 1);
    auto artnet = from_environment();
    ASSERT_NE(dynamic_cast<ArtNetDmx*>(artnet.get()), nullptr);
    EXPECT_EQ(dynamic_cast<ArtNetDmx*>(artnet.get())->UdpPort(), 9);
    setenv("LUMIROUTE_DMX", "nonsense", 1);
    EXPECT_NE(dynamic_cast<FailingDmx*>(from_environment().get()), nullptr);

    if (had)
        setenv("LUMIROUTE_DMX", restore.c_str(), 1);
    else
        unsetenv("LUMIROUTE_DMX");
    if (restore_config)
        setenv("XDG_CONFIG_HOME", restore_config->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace lumiroute
