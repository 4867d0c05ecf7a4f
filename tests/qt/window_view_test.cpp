// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <functional>
#include <stdexcept>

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

// What a control shows reaches its widget whichever field a handler changes, the
// size and looks too, for every kind.
TEST_F(WindowViewTest, EveryShownFieldThatAnEventChangesReachesTheWidget) {
    MainWindow& m = Models();
    auto label = [&](const char* name) { return static_cast<QLabel*>(W(name)); };
    auto bar = [&] { return static_cast<QScrollBar*>(W("VeloBar1")); };
    auto combo = [&] { return static_cast<QComboBox*>(W("ComboBoxShow")); };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    const Case cases[] = {
        {"button size", [&] { m.VFarbe1.SetSize(40, 30); }, [&] { return W("VFarbe1")->size() == QSize(40, 30); }},
        {"spin edit place", [&] { m.AdrSc(1).SetPosition(3, 4); }, [&] { return W("AdrSc1")->pos() == QPoint(3, 4); }},
        {"label background", [&] { m.LabelSpeed.SetColor("clRed"); },
         [&] { return label("LabelSpeed")->palette().color(QPalette::Window) == SystemColor("clRed"); }},
        {"label font",
         [&] {
             m.LabelSpeed.SetFont(Font{20, true, "Arial", "clLime"});
         },
         [&] {
             return label("LabelSpeed")->font().bold() &&
                    label("LabelSpeed")->palette().color(QPalette::WindowText) == SystemColor("clLime");
         }},
        {"label alignment", [&] { m.LabelSpeed.SetAlignment(Align::Right); },
         [&] { return label("LabelSpeed")->alignment() & Qt::AlignRight; }},
        {"static text frame", [&] { m.Get<Control>("StaticTime").SetFrame("sunken"); },
         [&] { return label("StaticTime")->frameStyle() == (QFrame::Panel | QFrame::Sunken); }},
        {"pointer", [&] { m.VFarbe1.SetCursor(crNoDrop); },
         [&] { return W("VFarbe1")->cursor().shape() == Qt::ForbiddenCursor; }},
        {"hint", [&] { m.VFarbe1.SetShowHint(true), m.VFarbe1.SetHint("Rot"); },
         [&] { return W("VFarbe1")->toolTip() == "Rot"; }},
        {"bar steps", [&] { m.VeloBar1.SetSmallChange(5), m.VeloBar1.SetLargeChange(50); },
         [&] { return bar()->singleStep() == 5 && bar()->pageStep() == 50; }},
        {"list entries",
         [&] {
             m.Get<ComboBox>("ComboBoxShow").SetItems({"A", "B"});
         },
         [&] { return combo()->count() == 2 && combo()->itemText(1) == "B"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->Input(c.change);
        EXPECT_TRUE(c.shown());
    }
}

// A handler may fail in a way that nobody expected; the window must not stay in the
// event for good, or from then on no change would reach a widget until a later event.
TEST(WindowViewEvents, AnExceptionThatPassesThroughStillEndsTheEventAndUpdatesTheWidgets) {
    MainWindow models;
    WindowView view(models, [](const std::function<void()>& event) { event(); });
    auto* label = static_cast<QLabel*>(view.WidgetFor("Label14"));
    EXPECT_THROW(view.Input()([&] {
        models.Label14.SetCaption("99");
        throw std::runtime_error("unexpected");
    }),
                 std::runtime_error);
    EXPECT_EQ(label->text(), "99");
    models.Label14.SetCaption("7");  // outside any event: shown at once
    EXPECT_EQ(label->text(), "7");
}

// The models outlive the window (the program's shutdown still sets them), so the window
// must leave none of them calling into it.
TEST(WindowViewEvents, AWindowThatGoesLeavesNoObserverOnTheModels) {
    MainWindow models;
    {
        WindowView view(models, [](const std::function<void()>& event) { event(); });
    }
    EXPECT_FALSE(models.Form1.observer);
    for (const auto& c : models.Controls()) EXPECT_FALSE(c->observer) << c->Name();
    models.Label14.SetCaption("1");
    models.Start1.SetEnabled(false);
}

}  // namespace
}  // namespace lumiroute::ui
