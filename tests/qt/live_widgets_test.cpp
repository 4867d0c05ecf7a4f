// SPDX-License-Identifier: GPL-3.0-or-later
// The live handlers driven the way the operator drives them: mouse and key input on
// the drawn widgets, routed by Qt itself (hit-testing, the implicit mouse grab, focus,
// a disabled window), observed on the models, the widgets and the recorded DMX calls.

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "session_fixture.h"

namespace lumiroute::ui {
namespace {

using testing::Frame;
using testing::RecordingDmx;
using Op = RecordingDmx::Op;

const QString kRangeError = QString::fromUtf8(
    "Fehler bei Bereichspr\xC3\xBC"
    "fung");

class LiveWidgetsTest : public SessionTest {
protected:
    LiveWidgetsTest() {
        StartActive();
        // An error box runs its own event loop; answer it as the operator would and
        // keep its text, so that a test sees every box and never hangs on one.
        AnswerErrorBoxes();
        dmx.Clear();
    }
    ~LiveWidgetsTest() override { closer.stop(); }

    SpinEditWidget* Spin(int k) { return static_cast<SpinEditWidget*>(W(("AdrSc" + std::to_string(k)).c_str())); }

    // Scanner 1's channels 1..8 as the output holds them, with `color` on channel 5.
    std::vector<int> LiveFrame(int pan, int tilt, int color = 0) {
        const auto& live = session->Logic().Output.LiveValues;
        std::vector<int> v(8);
        for (int k = 0; k < 8; ++k) v[k] = live[k];
        v[0] = pan, v[1] = tilt, v[4] = color;
        v[5] = 0;  // the start-up blackout closed the shutter in the buffer only
        return v;
    }

    QTimer closer;
    QStringList boxes;
    std::function<void()> on_box;  // runs while a box is up, before it is answered

private:
    void AnswerErrorBoxes() {
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (box && box->isVisible()) {
                    boxes << box->text();
                    if (on_box) on_box();
                    box->done(QMessageBox::Ok);
                }
            }
        });
        closer.start();
    }
};

// Every paint in the program's windows, with how many DMX calls had been made when it
// came, so a test can tell whether anything painted between an input and its frame.
class PaintProbe : public QObject {
public:
    explicit PaintProbe(const RecordingDmx& dmx) : dmx_(dmx) { qApp->installEventFilter(this); }
    ~PaintProbe() override { qApp->removeEventFilter(this); }

    void Clear() { paints_.clear(); }
    bool Painted(const QObject* widget) const {
        return std::any_of(paints_.begin(), paints_.end(), [&](const auto& p) { return p.first == widget; });
    }
    // Whether something painted before the end of the first event that set channels,
    // or at all when none did yet.
    bool PaintedBeforeFrame() const {
        const auto& calls = dmx_.calls;
        auto end = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.op == Op::Set; });
        end = std::find_if(end, calls.end(), [](const auto& c) { return c.op == Op::EndOfEvent; });
        const auto limit = static_cast<std::size_t>(end - calls.begin());
        return std::any_of(paints_.begin(), paints_.end(), [&](const auto& p) { return p.second <= limit; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) paints_.emplace_back(watched, dmx_.calls.size());
        return false;
    }

private:
    const RecordingDmx& dmx_;
    std::vector<std::pair<const QObject*, std::size_t>> paints_;
};

TEST_F(LiveWidgetsTest, ColourButtonClickSendsItsTagAndStaysPressed) {
    Click("VFarbe3");
    auto expected = Frame(LiveFrame(128, 128, 36));
    EXPECT_EQ(dmx.Sets(), expected);
    EXPECT_EQ(dmx.calls.back().op, Op::EndOfEvent);
    EXPECT_EQ(Text("Label14"), "36");
    EXPECT_TRUE(Models().Get<SpeedButton>("VFarbe3").Down());
    EXPECT_FALSE(Models().VFarbe1.Down());

    // A press that ends outside the button is no click.
    dmx.Clear();
    QWidget* half = W("HFarbe1");
    Press(half, half->rect().center());
    Release(half, QPoint(-15, half->height() / 2));
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    EXPECT_EQ(Text("Label14"), "36");
    EXPECT_TRUE(Models().Get<SpeedButton>("VFarbe3").Down());
}

TEST_F(LiveWidgetsTest, LeftDragSteersTheBeamAlsoBeyondThePadUntilTheRelease) {
    QWidget* pad = W("Image1");
    QWidget* beam = W("Beam1");
    ASSERT_EQ(pad->size(), QSize(276, 276));

    Press(pad, QPoint(40, 40));
    EXPECT_TRUE(session->Logic().Panel.PadDragging());
    EXPECT_EQ(dmx.Count(Op::Set), 0);  // a press alone moves nothing

    struct Step {
        QPoint pointer;  // in the pad's pixels
        int pan, tilt;
    };
    const Step steps[] = {
        {{100, 60}, 100, 60},   {{-600, 300}, 0, 255},  // left of the window itself, below the steering square
        {{300, -20}, 255, 0},                           // right of the pad, above it
        {{255, 255}, 255, 255}, {{0, 0}, 0, 0},
    };
    int tilt = 128;
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "pointer " << s.pointer.x() << "," << s.pointer.y());
        dmx.Clear();
        MoveTo(pad, s.pointer);
        // The new pan goes out with the old tilt first, then the whole frame again.
        auto expected = Frame(LiveFrame(s.pan, tilt));
        for (auto set : Frame(LiveFrame(s.pan, s.tilt))) expected.push_back(set);
        EXPECT_EQ(dmx.Sets(), expected);
        EXPECT_EQ(Text("LabelPan"), QString::number(s.pan));
        EXPECT_EQ(Text("LabelTilt"), QString::number(s.tilt));
        EXPECT_EQ(beam->pos(), QPoint(20 + s.pan, 45 + s.tilt));
        tilt = s.tilt;
    }

    Release(pad, QPoint(-50, -50));  // outside: the left button's release still reaches the pad
    EXPECT_FALSE(session->Logic().Panel.PadDragging());
    dmx.Clear();
    MoveTo(pad, QPoint(120, 120));
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    EXPECT_EQ(beam->pos(), QPoint(20, 45));
}

TEST_F(LiveWidgetsTest, RightDragReleasedOutsideThePadLeavesTheDragOn) {
    QWidget* pad = W("Image1");
    Press(pad, QPoint(50, 50), Qt::RightButton);
    dmx.Clear();
    // Outside the pad the right button keeps nothing: neither the move nor the release count.
    MoveTo(pad, QPoint(-40, 100));
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    Release(pad, QPoint(-40, 100), Qt::RightButton);
    EXPECT_TRUE(session->Logic().Panel.PadDragging());

    MoveTo(pad, QPoint(70, 30));  // no button held, over the pad
    auto sets = dmx.Sets();
    ASSERT_EQ(sets.size(), 16u);
    EXPECT_EQ(sets[8], std::make_pair(1, 70));
    EXPECT_EQ(sets[9], std::make_pair(2, 30));
    EXPECT_EQ(W("Beam1")->pos(), QPoint(90, 75));

    // A release on the pad, with any button, ends it. While the drag is on, the marker's
    // corner sits under the pointer and takes any press there, except where the marker
    // is held at 255 and the pointer runs on past it.
    MoveTo(pad, QPoint(275, 275));
    EXPECT_EQ(W("Beam1")->pos(), QPoint(275, 300));
    Press(pad, QPoint(275, 275), Qt::MiddleButton);
    Release(pad, QPoint(275, 275), Qt::MiddleButton);
    EXPECT_FALSE(session->Logic().Panel.PadDragging());
}

TEST_F(LiveWidgetsTest, APressOnTheMarkerStartsNoDrag) {
    QWidget* beam = W("Beam1");
    Press(beam, beam->rect().center());
    Release(beam, beam->rect().center());
    EXPECT_FALSE(session->Logic().Panel.PadDragging());
    MoveTo(W("Image1"), QPoint(10, 200));
    EXPECT_EQ(dmx.Count(Op::Set), 0);
}

TEST_F(LiveWidgetsTest, TypingIntoSlotOneRunsTheRulesOnEveryKeyAndTheArrowsStepByOne) {
    QLineEdit* edit = Spin(1)->Edit();
    edit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);

    QTest::keyClick(edit, Qt::Key_2);
    EXPECT_EQ(edit->text(), "2");
    for (int k = 2; k <= 8; ++k) EXPECT_EQ(Models().AdrSc(k).Value(), 8 * (k - 1) + 2) << "AdrSc" << k;
    EXPECT_EQ(Text("LabelVBAdr1"), "2 - 9");
    EXPECT_EQ(Text("LabelVBAdr8"), "58 - 65");

    dmx.Clear();
    QTest::keyClick(edit, Qt::Key_5);
    EXPECT_EQ(edit->text(), "25");
    for (int k = 2; k <= 8; ++k) EXPECT_EQ(Models().AdrSc(k).Value(), 8 * (k - 1) + 25) << "AdrSc" << k;
    EXPECT_EQ(Text("LabelVBAdr1"), "25 - 32");
    EXPECT_EQ(Text("LabelVBAdr2"), "33 - 40");
    EXPECT_EQ(Spin(2)->Edit()->text(), "33");
    EXPECT_EQ(Spin(2)->Edit()->palette().color(QPalette::Text), QColor(Qt::red));
    // Scanner 1 now lives on channels 25..32, with its live values; below it all is cleared.
    std::vector<int> moved(24, 0);
    const auto& live = session->Logic().Output.LiveValues;
    for (int k = 0; k < 8; ++k) moved.push_back(live[k]);
    EXPECT_EQ(dmx.Sets(), Frame(moved));

    QTest::mouseClick(Spin(1)->UpButton(), Qt::LeftButton);
    EXPECT_EQ(edit->text(), "26");
    EXPECT_EQ(Models().AdrSc(2).Value(), 34);
    QTest::mouseClick(Spin(1)->DownButton(), Qt::LeftButton);
    EXPECT_EQ(edit->text(), "25");
    EXPECT_EQ(Models().AdrSc(2).Value(), 34);  // lowering pushes nothing back
    EXPECT_EQ(Text("LabelVBAdr1"), "25 - 32");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(LiveWidgetsTest, SlotOneRefusesLettersAndBlanksTypedOrPasted) {
    QLineEdit* edit = Spin(1)->Edit();
    edit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_End);
    dmx.Clear();

    // A refused edit changes neither the field nor the model, and runs no handler.
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_Space);
    QTest::keyClicks(edit, "x ");
    QApplication::clipboard()->setText("4b");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "1");
    EXPECT_EQ(Models().AdrSc(1).Text(), "1");
    EXPECT_EQ(Text("LabelVBAdr1"), "1 - 8");
    EXPECT_EQ(dmx.Count(Op::Set), 0);

    QTest::keyClick(edit, Qt::Key_5);
    EXPECT_EQ(edit->text(), "15");
    EXPECT_EQ(Text("LabelVBAdr1"), "15 - 22");
    QApplication::clipboard()->setText("3");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "153");
    EXPECT_EQ(Models().AdrSc(1).Text(), "153");

    // Editing keys still edit.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_2);
    EXPECT_EQ(edit->text(), "25");
    EXPECT_EQ(Text("LabelVBAdr1"), "25 - 32");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(LiveWidgetsTest, LeavingTheFieldLimitsATypedAddressAndRunsTheHandlerAgain) {
    QLineEdit* edit = Spin(1)->Edit();
    QString slot8_behind_box;
    on_box = [&] { slot8_behind_box = Spin(8)->Edit()->text(); };
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, "999");  // the error box is answered inside the third key
    // As the window manager would, give the keys back to the window.
    QApplication::setActiveWindow(&View());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&View(), 2000));

    // 999 pushed every slot to its maximum, then failed on scanner 1's move.
    EXPECT_EQ(Models().AdrSc(8).Value(), 472);
    EXPECT_EQ(boxes, QStringList{kRangeError});
    EXPECT_EQ(slot8_behind_box, "472") << "the window behind the box shows what the event did";
    // The error box took the keys for a while: that is no leaving of the field.
    EXPECT_EQ(edit->text(), "999");
    EXPECT_EQ(Text("LabelVBAdr1"), "999 - 1006");
    ASSERT_TRUE(edit->hasFocus());

    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(edit->text(), "416");
    EXPECT_EQ(Text("LabelVBAdr1"), "416 - 423");  // the handler ran on the limited value
    on_box = nullptr;
}

TEST_F(LiveWidgetsTest, ResetLocksTheWindowForOneIntervalThenRestoresTheColour) {
    Click("VFarbe3");
    dmx.Clear();
    QElapsedTimer clock;
    clock.start();
    Click("ResetBut");
    EXPECT_FALSE(View().isEnabled());
    EXPECT_EQ(Text("Label14"), "255");
    EXPECT_EQ(dmx.Sets(), (std::vector<std::pair<int, int>>{{5, 255}}));

    // The locked window takes no clicks.
    dmx.Clear();
    Click("VFarbe5");
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    EXPECT_TRUE(Models().Get<SpeedButton>("VFarbe3").Down());

    while (!View().isEnabled() && clock.elapsed() < 1500) QTest::qWait(10);
    ASSERT_TRUE(View().isEnabled());
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_EQ(Text("Label14"), "36");
    EXPECT_EQ(dmx.Sets(), Frame(LiveFrame(128, 128, 36)));
    EXPECT_FALSE(Models().TimerReset.Enabled());

    dmx.Clear();
    Click("VFarbe5");
    EXPECT_EQ(Text("Label14"), "68");
}

// Each paint opens with a round trip to the display server, so none may stand between
// an input and the frame it makes: the frame leaves first and the new look follows.
TEST_F(LiveWidgetsTest, InputSendsItsFrameBeforeAnythingPaints) {
    PaintProbe probe(dmx);
    // Paints already scheduled go first, as they would between two inputs.
    auto settle = [this] {
        QEvent request(QEvent::UpdateRequest);
        QApplication::sendEvent(&View(), &request);
    };
    QWidget* colour = W("VFarbe3");
    QWidget* bar = W("VeloBar1");  // at its maximum
    QWidget* pad = W("Image1");
    QWidget* arrow = Spin(1)->UpButton();
    const QPoint middle = colour->rect().center();
    const QPoint bar_page(bar->width() / 4, bar->height() / 2);
    const QPoint bar_arrow(4, bar->height() / 2);
    struct Case {
        const char* name;
        std::function<void()> input;
        bool frame;
    };
    const Case cases[] = {
        {"colour button press", [&] { Press(colour, middle); }, false},
        {"colour button release", [&] { Release(colour, middle); }, true},
        {"spin arrow press", [&] { Press(arrow, arrow->rect().center()); }, false},
        {"spin arrow release", [&] { Release(arrow, arrow->rect().center()); }, true},
        {"scroll bar page", [&] { Press(bar, bar_page); }, true},
        {"scroll bar page release", [&] { Release(bar, bar_page); }, false},
        {"scroll bar arrow", [&] { Press(bar, bar_arrow); }, true},
        {"scroll bar arrow release", [&] { Release(bar, bar_arrow); }, false},
        {"pad press", [&] { Press(pad, QPoint(40, 40)); }, false},
        {"pad drag", [&] { MoveTo(pad, QPoint(90, 70)); }, true},
        {"pad release", [&] { Release(pad, QPoint(90, 70)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        dmx.Clear();
        probe.Clear();
        c.input();
        EXPECT_EQ(dmx.Count(Op::Set) > 0, c.frame);
        if (c.frame) {
            EXPECT_FALSE(probe.PaintedBeforeFrame());
        }
    }

    // The speed button's press and release paint only later, yet they do paint. Sent
    // straight to the button: QTest would run the scheduled paints before it returns.
    auto* button = static_cast<QAbstractButton*>(colour);
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent e(type, middle, colour->mapToGlobal(middle), Qt::LeftButton, held, {});
        QApplication::sendEvent(colour, &e);
    };
    settle();
    probe.Clear();
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_FALSE(button->isDown()) << "set down (and a paint asked for) only after the input in hand";
    EXPECT_FALSE(probe.Painted(colour));
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->isDown() && probe.Painted(colour); }, 1000))
        << "a held button shows pressed";
    probe.Clear();
    dmx.Clear();
    bool down_at_frame = false;
    dmx.on_end_of_event = [&] { down_at_frame = button->isDown(); };
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_TRUE(down_at_frame) << "the raised look is asked for after the frame";
    EXPECT_FALSE(button->isDown());
    EXPECT_GT(dmx.Count(Op::EndOfEvent), 0);
    EXPECT_FALSE(probe.Painted(colour));
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.Painted(colour); }, 1000));

    // A quick click, its press and release handled in one go as they come from the
    // display server together: the frame leaves before the button is even set down,
    // so no paint is asked for ahead of it; the raised look is painted afterwards.
    settle();
    probe.Clear();
    dmx.Clear();
    down_at_frame = true;
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_GT(dmx.Count(Op::EndOfEvent), 0);
    EXPECT_FALSE(down_at_frame);
    EXPECT_FALSE(button->isDown());
    QTest::qWait(50);
    EXPECT_FALSE(button->isDown()) << "a press already released must not show pressed later";

    // The same when the release comes a moment later, after the loop has had a turn.
    settle();
    dmx.Clear();
    down_at_frame = true;
    QElapsedTimer since_press;
    since_press.start();
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    QCoreApplication::processEvents();
    const bool prompt = since_press.elapsed() < 4;  // else the pressed look may be due
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    dmx.on_end_of_event = nullptr;
    EXPECT_GT(dmx.Count(Op::EndOfEvent), 0);
    if (prompt) {
        EXPECT_FALSE(down_at_frame);
    }
}

// The widgets follow their models only once the event's frame is out, yet before the
// next input: a click's frame waits for no widget work.
TEST_F(LiveWidgetsTest, WidgetsCatchUpRightAfterTheEventsFrame) {
    QString label_at_frame;
    dmx.on_end_of_event = [&] { label_at_frame = Text("Label14"); };
    Click("VFarbe4");
    EXPECT_EQ(dmx.Count(Op::EndOfEvent), 1);
    EXPECT_EQ(label_at_frame, "0");
    EXPECT_EQ(Text("Label14"), "52");
    dmx.on_end_of_event = nullptr;
}

// Qt's click rule stays: a left press on the button and a left release over it, wherever
// the pointer went in between; the button shows pressed only while the pointer is on it.
TEST_F(LiveWidgetsTest, SpeedButtonClicksOnALeftReleaseOverTheButtonOnly) {
    enum Step { PressOn, MoveOff, MoveOn, ReleaseOn, ReleaseOff, RightPressOn, RightReleaseOn };
    struct Case {
        const char* button;
        std::vector<Step> steps;
        bool clicks;
    };
    const Case cases[] = {
        {"VFarbe2", {PressOn, ReleaseOn}, true},
        {"VFarbe4", {PressOn, MoveOff, ReleaseOff}, false},
        {"VFarbe5", {PressOn, MoveOff, MoveOn, ReleaseOn}, true},
        {"VFarbe6", {PressOn, ReleaseOff}, false},
        {"VFarbe7", {PressOn, MoveOff, MoveOn, MoveOff, ReleaseOff}, false},
        {"VFarbe8", {RightPressOn, RightReleaseOn}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = static_cast<QAbstractButton*>(W(c.button));
        const QPoint on = button->rect().center(), off(on.x(), -20);
        dmx.Clear();
        for (Step s : c.steps) {
            switch (s) {
                case PressOn: Press(button, on); break;
                case MoveOff: MoveTo(button, off); break;
                case MoveOn: MoveTo(button, on); break;
                case ReleaseOn: Release(button, on); break;
                case ReleaseOff: Release(button, off); break;
                case RightPressOn: Press(button, on, Qt::RightButton); break;
                case RightReleaseOn: Release(button, on, Qt::RightButton); break;
            }
            QTest::qWait(20);  // the pressed look follows within a few milliseconds
            EXPECT_EQ(button->isDown(), s == PressOn || s == MoveOn) << "after step " << s;
        }
        EXPECT_EQ(dmx.Count(Op::Set) > 0, c.clicks);
        EXPECT_EQ(Models().Get<SpeedButton>(c.button).Down(), c.clicks);
    }
}

// The spin arrows click like the speed buttons and, held, repeat until the release.
TEST_F(LiveWidgetsTest, SpinArrowStepsOnceOnAClickAndRepeatsWhileHeld) {
    QToolButton* up = Spin(1)->UpButton();
    const QPoint on = up->rect().center();
    Press(up, on);
    Release(up, on);
    EXPECT_EQ(Spin(1)->Edit()->text(), "2");
    Press(up, on);
    QTest::qWait(up->autoRepeatDelay() + 3 * up->autoRepeatInterval());
    Release(up, on);
    EXPECT_GE(Spin(1)->Edit()->text().toInt(), 4);
    EXPECT_FALSE(up->isDown());
}

}  // namespace
}  // namespace lumiroute::ui
