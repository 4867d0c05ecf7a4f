#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

#include "session_fixture.h"
#include "ui/glyphs.h"

namespace lumiroute::ui {
namespace {

using testing::RecordingDmx;
using Op = RecordingDmx::Op;

class WindowViewTest : public SessionTest {
protected:
    WindowViewTest() { Start(); }
};

TEST_F(WindowViewTest, ClientAreaSitsInsideAFivePixelBorderOnMediumGray) {
    WindowView& view = session->View();
    QWidget* client = view.ClientArea();
    EXPECT_EQ(client->geometry(), QRect(5, 5, 872, 669));
    EXPECT_EQ(view.centralWidget()->size(), QSize(882, 679));
    EXPECT_EQ(view.windowTitle(), "Lumiroute");
    EXPECT_EQ(view.minimumSize(), view.maximumSize());  // not resizable
    EXPECT_EQ(view.centralWidget()->palette().color(QPalette::Window), SystemColor("clMedGray"));
    EXPECT_TRUE(view.isVisible());
}

TEST_F(WindowViewTest, ShowsTheStartUpStateOfTheModels) {
    EXPECT_EQ(Text("LabelSpeed"), "232");
    EXPECT_EQ(Text("Label34"), "0");  // the start-up blackout
    EXPECT_EQ(Text("LabelVBAdr2"), "9 - 16");
    QWidget* speed = session->View().WidgetFor("LabelSpeed");
    EXPECT_EQ(speed->parentWidget(), session->View().WidgetFor("PanTiltSpeed"));
    EXPECT_EQ(speed->pos(), QPoint(176, 122));
    EXPECT_FALSE(session->View().ActionFor("Start1")->isEnabled());
    EXPECT_TRUE(session->View().ActionFor("Stop1")->isEnabled());
    EXPECT_TRUE(session->View().ActionFor("LPT1")->isChecked());
}

TEST_F(WindowViewTest, ModelChangesAndUserInputMeetInTheMiddle) {
    auto* bar = static_cast<QScrollBar*>(session->View().WidgetFor("VeloBar1"));
    int changes = 0;
    session->Logic().Window.VeloBar1.OnChange = [&] { ++changes; };
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);  // the user's arrow
    EXPECT_EQ(session->Logic().Window.VeloBar1.Position(), 224);
    session->Input([&] { session->Logic().Window.VeloBar1.SetPosition(100); });  // code
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(changes, 2);
}

TEST_F(WindowViewTest, ClosingTheWindowClosesTheInterfaceOnceAndTheMenuTwice) {
    session->View().close();
    EXPECT_EQ(dmx.Count(Op::Close), 1);
    session.reset();
    EXPECT_EQ(dmx.Count(Op::Close), 1);

    RecordingDmx other;
    {
        AppSession s(other, &style);
        s.Start();
        s.View().ActionFor("Beenden1")->trigger();
        EXPECT_FALSE(s.View().isVisible());
    }
    EXPECT_EQ(other.Count(Op::Close), 2);
}

}  // namespace
}  // namespace lumiroute::ui
