// SPDX-License-Identifier: GPL-3.0-or-later
// The drawn window against its models at creation: every widget where its model
// stands, with its caption, state and a text that fits; the menu; the standard texts.

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>

#include "session_fixture.h"
#include "ui/control_widgets.h"
#include "ui/qt_style.h"

namespace lumiroute::ui {
namespace {

// The window as created, before start-up runs.
using LayoutViewTest = SessionTest;

TEST_F(LayoutViewTest, EveryWidgetStandsWhereItsModelSaysInsideItsContainer) {
    int checked = 0;
    for (const auto& c : Models().Controls()) {
        if (c->Kind() == ControlKind::MenuItem) continue;
        QWidget* w = View().WidgetFor(c->Name());
        ASSERT_NE(w, nullptr) << c->Name();
        const Control* parent = c->Parent();
        QWidget* expected_parent = parent == &Models().Form1 ? View().ClientArea() : View().WidgetFor(parent->Name());
        EXPECT_EQ(w->parentWidget(), expected_parent) << c->Name();
        EXPECT_EQ(w->isEnabled(), c->EffectivelyEnabled()) << c->Name();

        const bool auto_sized = c->Kind() == ControlKind::Label;
        if (!auto_sized) {
            EXPECT_EQ(w->geometry(), QRect(c->Left(), c->Top(), c->Width(), c->Height())) << c->Name();
        } else {
            EXPECT_EQ(w->y(), c->Top()) << c->Name();
            if (c->Alignment() == Align::Left) {
                EXPECT_EQ(w->x(), c->Left()) << c->Name();
            }
            EXPECT_GE(w->width(), c->Width()) << c->Name();
        }
        ++checked;
    }
    EXPECT_GT(checked, 150);
}

TEST_F(LayoutViewTest, CaptionsShowAndFitTheirControls) {
    for (const auto& c : Models().Controls()) {
        QWidget* w = View().WidgetFor(c->Name());
        const QString caption = QString::fromStdString(c->Caption());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), caption) << c->Name();
            if (!label->wordWrap()) {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(caption), label->contentsRect().width())
                    << c->Name() << " clips '" << c->Caption() << "'";
            } else {
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << c->Name();
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(button->text(), caption) << c->Name();
            QFont bold = button->font();
            bold.setBold(c->font().bold);
            EXPECT_LE(QFontMetrics(bold).horizontalAdvance(caption), button->width() - 2) << c->Name();
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(box->title(), caption) << c->Name();
        }
    }
}

TEST_F(LayoutViewTest, SampleOfNumbersAndStatesFromEveryGroup) {
    struct Case {
        const char* name;
        QRect geometry;
        bool enabled;
    };
    const Case cases[] = {
        {"GroupBox6", {48, 56, 772, 81}, true},     {"BtnSpeichern", {84, 48, 70, 26}, false},
        {"ComboBoxShow", {168, 16, 154, 27}, true}, {"BtnPlay", {720, 32, 40, 40}, false},
        {"AdrSc8", {389, 18, 40, 23}, true},        {"SpeedButton21", {173, 80, 40, 50}, true},
        {"VeloBar1", {10, 93, 296, 17}, true},      {"HFarbe4", {112, 44, 20, 18}, true},
        {"Image1", {20, 45, 276, 276}, true},       {"Beam1", {148, 173, 20, 20}, true},
        {"RotRechtsBar", {392, 12, 16, 90}, true},  {"ShutterBar", {144, 12, 17, 136}, true},
        {"ResetBut", {36, 109, 20, 20}, true},      {"GroupBox7", {290, 8, 529, 41}, true},
    };
    for (const Case& c : cases) {
        QWidget* w = View().WidgetFor(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        EXPECT_EQ(w->isEnabled(), c.enabled) << c.name;
    }
    auto* combo = static_cast<QComboBox*>(View().WidgetFor("ComboBoxShow"));
    EXPECT_EQ(combo->count(), 20);
    EXPECT_EQ(combo->currentText(), "SCENE 1");
    auto* shutter = static_cast<QScrollBar*>(View().WidgetFor("ShutterBar"));
    EXPECT_EQ(shutter->orientation(), Qt::Vertical);
    EXPECT_EQ(std::make_pair(shutter->minimum(), shutter->maximum()), std::make_pair(10, 239));
    EXPECT_EQ(shutter->value(), 239);
    // Marker in front of the pad.
    QWidget* pad = View().WidgetFor("Image1");
    EXPECT_EQ(pad->parentWidget()->childAt(QPoint(158, 183)), View().WidgetFor("Beam1"));
    EXPECT_EQ(pad->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(View().WidgetFor("Beam1")->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(View().WidgetFor("VFarbe1")->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(View().WidgetFor("SpeedButton19")->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(LayoutViewTest, MenusWithTheirCaptionsStatesAndCheckMarks) {
    struct Case {
        const char* name;
        const char* text;
        bool enabled;
        bool checked;
    };
    const Case cases[] = {
        {"Datei1", "&Show", true, false},
        {"ffnen1", "Show \xC3\x96&ffnen...", true, false},
        {"Speichern1", "Show &Speichern", false, false},
        {"Speichernunter1", "Show Speichern &unter...", false, false},
        {"Beenden1", "Programm &Beenden", true, false},
        {"Start1", "Start", true, false},
        {"Stop1", "Stop", false, false},
        {"Druckerportauswhlen1", "Druckerport ausw\xC3\xA4hlen", true, false},
        {"LPT1", "LPT1: 378", true, true},
        {"LPT3", "LPT3: 37F", true, false},
        {"Info1", "In&fo...", true, false},
    };
    for (const Case& c : cases) {
        QAction* a = View().ActionFor(c.name);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(a->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(a->isChecked(), c.checked) << c.name;
    }
    // The show menu in order, with its two separators and the nameless empty item.
    auto* show = qobject_cast<QMenu*>(View().ActionFor("Datei1")->menu());
    ASSERT_NE(show, nullptr);
    QStringList texts;
    for (QAction* a : show->actions()) texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts, (QStringList{"Show \u00d6&ffnen...", "Show &Speichern", "Show Speichern &unter...", "-",
                                  "Optionen...", "-", "", "Programm &Beenden"}));
}

TEST_F(LayoutViewTest, StaticTextsFillOnlyWithAColourOfTheirOwn) {
    // A pixel inside each frame, clear of its centred text, against the group box.
    QWidget* group = View().WidgetFor("GroupBox6");
    const QImage drawn = group->grab().toImage();
    const QColor group_colour = drawn.pixelColor(665, 20);  // an empty spot of the group
    struct Case {
        const char* name;
        QColor expected;
    };
    const Case cases[] = {
        {"StaticTime", group_colour},
        {"LabelShowName", ToQColor("clInfoText")},
        {"StaticLabelSteps", ToQColor("clInfoBk")},
    };
    for (const Case& c : cases) {
        const QWidget* w = View().WidgetFor(c.name);
        EXPECT_EQ(drawn.pixelColor(w->geometry().bottomLeft() + QPoint(3, -3)), c.expected) << c.name;
    }
}

TEST_F(LayoutViewTest, TimersStandStillAtCreation) {
    for (const auto& t : Models().Timers()) {
        EXPECT_FALSE(t->Enabled()) << t->Name();
        EXPECT_EQ(t->Interval(), 1000) << t->Name();
    }
}

TEST(GermanStandardTexts, StandardButtonsReadGerman) {
    ASSERT_TRUE(InstallGermanStandardTexts());
    QMessageBox box(QMessageBox::Question, "Best\u00e4tigung", "?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Ja");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), "&Nein");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Abbrechen");
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "OK");
}

}  // namespace
}  // namespace lumiroute::ui
