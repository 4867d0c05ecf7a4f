// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's port is found by its name or the start of it, the clock's bytes are
// told apart, and the MIDI dialog opens without a MIDI system to list.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// A profile chosen in the dialog: its pads fill the table and midi.conf names it, the
// hand-written lines kept.
TEST_F(SessionTest, MidiDialogsProfileIsWrittenIntoTheFile) {
    QTemporaryDir config;
    const QByteArray old_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const std::string file = config.path().toStdString() + "/lumiroute/midi.conf";
    std::filesystem::create_directories(config.path().toStdString() + "/lumiroute");
    std::ofstream(file) << "# mine\nnote 1 99 = tap\n";
    setenv("JACK_DEFAULT_SERVER", "lumiroute_no_such_server", 1);
    Start();
    View().ActionFor("MIDI1")->trigger();
    auto* dialog = View().findChild<MidiDialog*>("MidiDialog");
    ASSERT_NE(dialog, nullptr);
    auto* table = dialog->findChild<QTableWidget*>("MidiMappings");
    EXPECT_EQ(table->rowCount(), 1);
    auto* profile = dialog->findChild<QComboBox*>("MidiProfile");
    const int apc = profile->findData(QString("apc-mini"));
    ASSERT_GE(apc, 0);
    profile->setCurrentIndex(apc);
    emit profile->activated(apc);
    EXPECT_GT(table->rowCount(), 60) << "the APC mini's pads and faders";
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_NE(text.str().find("profile = apc-mini"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("# mine"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("note 1 99 = tap"), std::string::npos) << text.str();
    session.reset();
    unsetenv("JACK_DEFAULT_SERVER");
    qputenv("XDG_CONFIG_HOME", old_config);
}

}  // namespace
}  // namespace lumiroute::ui
#endif
