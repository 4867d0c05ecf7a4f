// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's port is found by its name or the start of it, the clock's bytes are
// told apart, and the MIDI dialog opens without a MIDI system to list.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <cstdlib>

#include "session_fixture.h"
#include "ui/midi_dialog.h"

#ifdef LUMIROUTE_HAVE_RTMIDI
#include "ui/midi_port.h"

namespace lumiroute::ui {
namespace {

TEST(MidiPortMatch, ExactNameFirstThenItsStart) {
    const std::vector<std::string> ports = {"APC MINI mk2:APC MINI mk2 Control 20:0", "APC MINI:APC MINI MIDI 1 24:0",
                                            "APC MINI"};
    const struct {
        std::string name;
        int index;
    } cases[] = {
        {"APC MINI", 2},                             // the whole name wins over an earlier port it starts
        {"APC MINI:", 1},  {"APC", 0}, {"apc", -1},  // names are as the system spells them
        {"", -1},                                    // no name picks nothing
        {"Launchpad", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MatchMidiPort(ports, c.name), c.index);
    }
}

TEST(MidiPortMatch, ClockBytesAreTheRealTimeTransportOnly) {
    for (std::uint8_t status : {0xF8, 0xFA, 0xFB, 0xFC, 0xF2}) EXPECT_TRUE(IsMidiClockMessage({status}));
    for (std::uint8_t status : {0x90, 0xB0, 0xF0, 0xFE, 0xFF, 0xF9}) EXPECT_FALSE(IsMidiClockMessage({status}));
    EXPECT_FALSE(IsMidiClockMessage({}));
}

// No JACK server by that name, and no ALSA sequencer here: the dialog opens at once with
// an empty list, and the program ends without waiting on the device thread.
TEST_F(SessionTest, MidiDialogOpensWithNoMidiSystem) {
    setenv("JACK_DEFAULT_SERVER", "lumiroute_no_such_server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    Start();
    View().ActionFor("MIDI1")->trigger();
    auto* dialog = View().findChild<MidiDialog*>("MidiDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    QTest::qWait(100);
    EXPECT_EQ(dialog->findChild<QListWidget*>("MidiPorts")->count(), 0);
    session.reset();
    unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
}  // namespace lumiroute::ui
#endif
