// SPDX-License-Identifier: GPL-3.0-or-later
// Which interfaces Art-Net discovery polls, and at which address, from the addresses
// as the system lists them: with and without a broadcast address set, and the kinds of
// subnet that have none.

#include <arpa/inet.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ipv4_interfaces.h"

namespace lumiroute::testing {
namespace {

in_addr Ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
}
std::string Text(in_addr a) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

constexpr unsigned kLan = IFF_UP | IFF_BROADCAST | IFF_MULTICAST;

InterfaceAddress Address(const char* name, unsigned flags, const char* address, const char* netmask,
                         const char* broadcast) {
    InterfaceAddress a{name, flags, Ip(address), Ip(netmask), std::nullopt};
    if (broadcast) a.broadcast = Ip(broadcast);
    return a;
}

// What one address comes to: "name -> broadcast", the skip line, or "" when it is left
// out without a word.
std::string Outcome(const InterfaceAddress& address) {
    std::vector<std::string> skipped;
    const auto polled = PollableInterfaces({address}, &skipped);
    std::string out;
    for (const auto& i : polled) out += i.name + " -> " + Text(i.broadcast);
    for (const auto& line : skipped) out += (out.empty() ? "" : " | ") + line;
    return out;
}

TEST(PollableInterfaces, ComputeTheDirectedBroadcastWhereNoneIsSetAndSkipSubnetsWithout) {
    struct Case {
        const char* what;
        InterfaceAddress address;
        std::string want;
    };
    const Case cases[] = {
        {"added with brd +", Address("eth0", kLan, "192.0.2.1", "255.255.255.0", "192.0.2.255"), "eth0 -> 192.0.2.255"},
        {"added without brd: the system reports the own address",
         Address("eth0", kLan, "192.0.2.1", "255.255.255.0", "192.0.2.1"), "eth0 -> 192.0.2.255"},
        {"no broadcast reported at all", Address("veth1", kLan, "192.0.2.1", "255.255.255.0", nullptr),
         "veth1 -> 192.0.2.255"},
        {"0.0.0.0 reported", Address("veth1", kLan, "192.0.2.1", "255.255.255.0", "0.0.0.0"), "veth1 -> 192.0.2.255"},
        {"lower half of a /25 without brd", Address("eth1", kLan, "192.0.2.10", "255.255.255.128", "192.0.2.10"),
         "eth1 -> 192.0.2.127"},
        {"upper half of a /25 without brd", Address("eth1", kLan, "192.0.2.130", "255.255.255.128", nullptr),
         "eth1 -> 192.0.2.255"},
        {"a /30 without brd", Address("eth1", kLan, "192.0.2.5", "255.255.255.252", nullptr), "eth1 -> 192.0.2.7"},
        {"a broadcast set by hand is kept", Address("eth2", kLan, "192.0.2.1", "255.255.254.0", "192.0.3.255"),
         "eth2 -> 192.0.3.255"},
        {"a /31", Address("eth3", kLan, "192.0.2.0", "255.255.255.254", nullptr),
         "interface \"eth3\" (192.0.2.0/31) is not polled: a /31 or /32 subnet has no broadcast address"},
        {"a /32 reporting itself", Address("eth3", kLan, "192.0.2.9", "255.255.255.255", "192.0.2.9"),
         "interface \"eth3\" (192.0.2.9/32) is not polled: a /31 or /32 subnet has no broadcast address"},
        {"point-to-point", Address("ppp0", IFF_UP | IFF_POINTOPOINT, "192.0.2.1", "255.255.255.255", "192.0.2.2"),
         "interface \"ppp0\" (192.0.2.1/32) is not polled: a point-to-point link has no broadcast address"},
        {"a tunnel that cannot broadcast", Address("tun0", IFF_UP | IFF_NOARP, "192.0.2.1", "255.255.255.0", nullptr),
         "interface \"tun0\" (192.0.2.1/24) is not polled: the interface cannot broadcast"},
        {"loopback, silently", Address("lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0", nullptr), ""},
        {"down, silently", Address("eth0", IFF_BROADCAST, "192.0.2.1", "255.255.255.0", "192.0.2.255"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Outcome(c.address), c.want) << c.what;
}

TEST(PollableInterfaces, KeepTheSystemsOrderAndAddressesAndTheSubnetForReplies) {
    const auto polled = PollableInterfaces({
        Address("lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0", nullptr),
        Address("eth0", kLan, "192.0.2.1", "255.255.255.0", "192.0.2.1"),
        Address("wg0", IFF_UP | IFF_POINTOPOINT | IFF_NOARP, "192.0.2.200", "255.255.255.255", nullptr),
        Address("eth1", kLan, "192.0.2.129", "255.255.255.128", "192.0.2.255"),
    });
    ASSERT_EQ(polled.size(), 2U);
    EXPECT_EQ(polled[0].name, "eth0");
    EXPECT_EQ(Text(polled[0].address), "192.0.2.1");
    EXPECT_EQ(Text(polled[0].netmask), "255.255.255.0");
    EXPECT_TRUE(polled[0].Holds(Ip("192.0.2.77")));
    EXPECT_EQ(polled[1].name, "eth1");
    EXPECT_EQ(Text(polled[1].broadcast), "192.0.2.255");
    EXPECT_FALSE(polled[1].Holds(Ip("192.0.2.77")));
}

TEST(PollableInterfaceLister, SaysEachSkippedAddressOnceHoweverOftenItPolls) {
    std::vector<InterfaceAddress> now = {
        Address("eth0", kLan, "192.0.2.1", "255.255.255.0", nullptr),
        Address("wg0", IFF_UP | IFF_POINTOPOINT, "192.0.2.200", "255.255.255.255", "192.0.2.201"),
    };
    std::vector<std::string> said;
    const InterfaceLister list =
        PollableInterfaceLister([&] { return now; }, [&](const std::string& line) { said.push_back(line); });
    for (int poll = 0; poll < 5; ++poll) {
        const auto polled = list();
        ASSERT_EQ(polled.size(), 1U) << "poll " << poll;
        EXPECT_EQ(Text(polled[0].broadcast), "192.0.2.255");
    }
    ASSERT_EQ(said.size(), 1U);
    EXPECT_NE(said[0].find("\"wg0\""), std::string::npos) << said[0];

    // One that comes up later is said when it appears, and once.
    now.push_back(Address("eth9", kLan, "192.0.2.44", "255.255.255.255", nullptr));
    list();
    list();
    ASSERT_EQ(said.size(), 2U);
    EXPECT_NE(said[1].find("\"eth9\" (192.0.2.44/32)"), std::string::npos) << said[1];
}

}  // namespace
}  // namespace lumiroute::testing
