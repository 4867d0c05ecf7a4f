// The web remote's place at the desk: a new last entry of the help menu, whose window
// shows how to switch the remote on while it is off, and QR codes that a phone reads.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "session_fixture.h"
#include "ui/web_remote_dialog.h"

namespace lumiroute::ui {
namespace {

using WebRemoteMenuTest = SessionTest;

TEST_F(WebRemoteMenuTest, ANewLastEntryOfTheHelpMenuShowsTheRemote) {
    Start();
    QMenu* help = View().ActionFor("Hilfe1")->menu();
    ASSERT_NE(help, nullptr);
    QStringList texts;
    for (QAction* a : help->actions()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"In&fo...", "Fernbedienung im &Browser..."}));
    // The tests' settings folder holds no file: the remote is off, and the window says how
    // to switch it on.
    EXPECT_EQ(session->Web(), nullptr);
    help->actions().last()->trigger();
    auto* off = View().findChild<QLabel*>("WebRemoteOff");
    ASSERT_NE(off, nullptr);
    EXPECT_TRUE(off->text().contains("web = 0.0.0.0:8080"));
    EXPECT_FALSE(off->window()->isModal());  // the desk stays in use while a phone pairs
}

TEST(WebRemoteQr, ACodeWithItsQuietZone) {
    const QImage qr = QrCodeImage("http://192.0.2.1:8080/#code=246810", 3);
    ASSERT_FALSE(qr.isNull());
    EXPECT_EQ(qr.width(), qr.height());
    EXPECT_EQ(qr.width() % 3, 0);
    EXPECT_EQ(qr.pixelColor(0, 0), QColor(Qt::white));
    // The finder pattern's dark corner, just inside the four white modules.
    EXPECT_EQ(qr.pixelColor(4 * 3, 4 * 3), QColor(Qt::black));
}

}  // namespace
}  // namespace lumiroute::ui
