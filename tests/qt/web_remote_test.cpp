// SPDX-License-Identifier: GPL-3.0-or-later
// The web remote's place at the desk: a new last entry of the help menu, whose window
// shows how to switch the remote on while it is off, the code and its QR code while it
// is on, says when pairing is paused and signs every phone out; and the server's own
// bounds: the names it answers to, the pictures it serves, requests per address.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <QDeadlineTimer>
#include <QFile>
#include <QHostInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <memory>
#include <vector>

#include "remote/web_gate.h"
#include "remote/web_setting.h"
#include "session_fixture.h"
#include "ui/glyphs.h"
#include "ui/web_remote_dialog.h"
#include "ui/web_server.h"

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

TEST(WebServerHosts, OnlyTheNamesTheWindowShowsAndLoopback) {
    // Every interface, so that the machine's own addresses are among the page's.
    WebServer server(web::ListenAddress{"0.0.0.0", 0}, "13572468");
    QString error;
    ASSERT_TRUE(server.Listen(error)) << error.toStdString();
    const std::string port = ":" + std::to_string(server.Port());
    for (const QString& url : server.Urls()) {
        const std::string host = QUrl(url).host().toStdString() + port;
        EXPECT_TRUE(server.AcceptsHost(host)) << host;
    }
    EXPECT_TRUE(server.AcceptsHost("127.0.0.1" + port));
    EXPECT_TRUE(server.AcceptsHost("localhost" + port));
    // Anyone on the network can answer for the machine's name over mDNS.
    const std::string name = QHostInfo::localHostName().toStdString();
    ASSERT_FALSE(name.empty());
    EXPECT_FALSE(server.AcceptsHost(name + port));
    EXPECT_FALSE(server.AcceptsHost(name + ".local" + port));
}

TEST(WebServerGlyphs, EveryPictureThePageAsksForIsServedAndDrawn) {
    int asked = 0;
    for (const char* file : {":/web/index.html", ":/web/app.js", ":/web/style.css"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        const QString text = QString::fromUtf8(f.readAll());
        auto it = QRegularExpression("glyph/([^\\s\"'`)]+)\\.png").globalMatch(text);
        while (it.hasNext()) {
            const std::string name = it.next().captured(1).toStdString();
            EXPECT_TRUE(web::IsServedGlyph(name)) << file << ": " << name;
            ++asked;
        }
    }
    EXPECT_GT(asked, 30);
    for (const std::string_view name : web::ServedGlyphs())
        EXPECT_FALSE(Glyph(std::string(name), QSize(56, 56)).isNull()) << name;
}

// Runs the event loop until `done` or two seconds have passed.
template <class F>
bool Within2s(F done) {
    QDeadlineTimer deadline(2000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(WebServerPending, AFifthIdleConnectionFromOneAddressIsClosedAtOnce) {
    WebServer server(web::ListenAddress{"127.0.0.1", 0}, "13572468");
    QString error;
    ASSERT_TRUE(server.Listen(error)) << error.toStdString();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i <= web::kMaxPendingPerAddress; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, server.Port());
        ASSERT_TRUE(idle.back()->waitForConnected(2000));
    }
    QTcpSocket& over = *idle.back();
    EXPECT_TRUE(Within2s([&] { return over.state() == QAbstractSocket::UnconnectedState; }));
    for (int i = 0; i < web::kMaxPendingPerAddress; ++i)
        EXPECT_EQ(idle[i]->state(), QAbstractSocket::ConnectedState) << i;
    // One answered gives its place back.
    QTcpSocket& first = *idle.front();
    first.write("GET /session HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.Port()) + "\r\n\r\n");
    EXPECT_TRUE(Within2s([&] { return first.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(first.readAll().contains("{\"paired\":true}"));
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(again.waitForConnected(2000));
    again.write("GET /session HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.Port()) + "\r\n\r\n");
    EXPECT_TRUE(Within2s([&] { return again.bytesAvailable() > 0; }));
}

TEST(WebRemoteDialogTest, SaysWhenPairingIsPausedAndSignsEveryPhoneOut) {
    WebServer server(web::ListenAddress{"127.0.0.1", 0}, "13572468");
    QString error;
    ASSERT_TRUE(server.Listen(error)) << error.toStdString();
    WebRemoteDialog dialog(&server, {}, nullptr);
    auto* code = dialog.findChild<QLabel*>("WebRemoteCode");
    auto* qr = dialog.findChild<QLabel*>("WebRemoteQr");
    auto* paused = dialog.findChild<QLabel*>("WebRemotePaused");
    ASSERT_TRUE(code && qr && paused);
    EXPECT_EQ(code->text(), "Code: 13572468");
    EXPECT_TRUE(paused->isHidden());
    const QImage before = qr->pixmap().toImage();

    const auto now = web::Clock::now();
    for (int i = 0; i < web::kWrongCodesPerWindow; ++i)
        server.PairingGate().Pair("198.51.100." + std::to_string(i), "0", now);
    dialog.Refresh();
    EXPECT_FALSE(paused->isHidden());
    EXPECT_TRUE(paused->text().startsWith("Kopplung angehalten: zu viele falsche Codes."))
        << paused->text().toStdString();
    EXPECT_TRUE(paused->text().contains(QRegularExpression("in (59|60) s"))) << paused->text().toStdString();

    auto* sign_out = dialog.findChild<QPushButton*>("WebRemoteSignOut");
    ASSERT_NE(sign_out, nullptr);
    sign_out->click();
    EXPECT_NE(server.Code(), "13572468");
    EXPECT_TRUE(web::IsPairingCode(server.Code()));
    EXPECT_EQ(code->text(), "Code: " + QString::fromStdString(server.Code()));
    EXPECT_NE(qr->pixmap().toImage(), before);
}

}  // namespace
}  // namespace lumiroute::ui
