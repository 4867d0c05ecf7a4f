// SPDX-License-Identifier: GPL-3.0-or-later
// The window's creation state against the numbers of its layout: a sample of every
// group, the rules that hold for whole kinds of control, the menu, timers and dialogs.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "panel/main_window.h"

namespace lumiroute {
namespace {

struct Placed {
    const char* name;
    const char* parent;  // "" = the window
    int left, top, width, height;
    const char* caption;
    int tag;
};

// Widths or heights of 0 stand for labels that size themselves to their text.
const Placed kPlaced[] = {
    {"GroupBox7", "", 290, 8, 529, 41, "DMX Monitor", 0},
    {"GroupBox6", "", 48, 56, 772, 81, "Scene Setter", 0},
    {"PanTiltMove", "", 504, 298, 316, 359, "Pan/Tilt Move", 0},
    {"GroupBox5", "", 272, 504, 217, 153, "Effects", 0},
    // Monitor: i = 0 and i = 9 of both rows.
    {"Time", "GroupBox7", 88, 10, 40, 14, "Time", 0},
    {"Label59", "GroupBox7", 484, 10, 40, 14, "Steps", 0},
    {"Label41", "GroupBox7", 88, 24, 40, 14, "1000", 0},
    {"Label50", "GroupBox7", 484, 24, 40, 14, "1", 0},
    {"Label46", "GroupBox7", 308, 24, 40, 14, "0", 0},
    // Scene Setter.
    {"LabelShowName", "GroupBox6", 8, 16, 145, 26, "Show1", 0},
    {"BtnLaden", "GroupBox6", 8, 48, 70, 26,
     "\xC3\x96"
     "FFNEN",
     0},
    {"BtnEnd", "GroupBox6", 256, 48, 66, 26, "END SCENE", 0},
    {"BtnStepVor", "GroupBox6", 434, 34, 80, 40, "", 0},
    {"Label40", "GroupBox6", 554, 12, 0, 0, " Step Time", 0},
    {"StaticTime", "GroupBox6", 558, 34, 76, 30, "01:00", 0},
    {"BtnMsecMin", "GroupBox6", 635, 49, 23, 15, "-", 0},
    {"BtnPlay", "GroupBox6", 720, 32, 40, 40, "", 0},
    // Scanner: first and last column, and a digit label off the 54-pixel rhythm.
    {"PanelVBAdr1", "GroupBox1", 8, 46, 46, 16, "", 0},
    {"LabelVBAdr8", "PanelVBAdr8", 4, 3, 40, 10, "57 - 64", 0},
    {"Label9", "GroupBox1", 245, 62, 0, 0, "5", 0},
    {"SpeedButton25", "GroupBox1", 389, 80, 40, 50, "", 0},
    // Speed.
    {"SpeedButNorm", "PanTiltSpeed", 10, 64, 50, 22, "", 0},
    {"SpeedButFast", "PanTiltSpeed", 256, 30, 50, 22, "", 251},
    {"Label15", "PanTiltSpeed", 156, 15, 150, 11, "Bewegung mit Beschleunigung", 0},
    // Colour: the odd tag, the last half colour, colour scrolling.
    {"VFarbe2", "GroupBox2", 38, 16, 28, 28, "", 22},
    {"VFarbe8", "GroupBox2", 206, 16, 28, 28, "", 116},
    {"HFarbe1", "GroupBox2", 28, 44, 20, 18, "", 12},
    {"HFarbe8", "GroupBox2", 224, 44, 20, 18, "", 124},
    {"FarbDurchlauf", "GroupBox2", 306, 18, 80, 20, "Color Scroll", 0},
    {"BarColorScroll", "GroupBox2", 260, 45, 173, 17, "", 0},
    {"Label8", "GroupBox2", 400, 24, 0, 0, "schnell", 0},
    // Pad.
    {"Image1", "PanTiltMove", 20, 45, 276, 276, "", 0},
    {"Beam1", "PanTiltMove", 148, 173, 20, 20, "", 0},
    // Gobo and rotation.
    {"Gobo7But", "GroupBox3", 178, 30, 28, 28, "", 206},
    {"RotLinksBar", "GroupBox3", 260, 12, 16, 90, "", 0},
    {"RotRechtsBut", "GroupBox3", 352, 44, 28, 28, "", 0},
    {"Label17", "GroupBox3", 240, 88, 0, 0, "min", 0},
    {"Label1", "GroupBox3", 296, 16, 0, 0, "Gobo Rotation", 0},
    // Shutter.
    {"ShutFlashBut", "GroupBox4", 16, 104, 28, 28, "", 255},
    {"StrobeBut", "GroupBox4", 100, 40, 28, 28, "ON", 0},
    {"ShutterBar", "GroupBox4", 144, 12, 17, 136, "", 0},
    {"Label25", "GroupBox4", 94, 24, 42, 0, "Strobe", 0},
    {"Label30", "GroupBox4", 168, 120, 0, 0, "1 Blitz/s", 0},
    // Effects.
    {"EffPrismBut", "GroupBox5", 160, 26, 28, 28, "", 228},
    {"Label24", "GroupBox5", 96, 60, 28, 0, "Kunst- licht Filter", 0},
    {"ResetBut", "GroupBox5", 36, 109, 20, 20, "", 255},
    {"Label20", "GroupBox5", 64, 112, 105, 17, "<<<  RESET Scanner", 0},
};

TEST(WindowLayout, ControlsStandWhereTheLayoutPutsThem) {
    MainWindow w;
    for (const Placed& p : kPlaced) {
        SCOPED_TRACE(p.name);
        Control* c = w.Find(p.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Parent()->Name(), *p.parent ? p.parent : "Form1");
        EXPECT_EQ(std::make_pair(c->Left(), c->Top()), std::make_pair(p.left, p.top));
        EXPECT_EQ(std::make_pair(c->Width(), c->Height()), std::make_pair(p.width, p.height));
        EXPECT_EQ(c->Caption(), p.caption);
        EXPECT_EQ(c->Tag(), p.tag);
    }
}

TEST(WindowLayout, EveryNameIsUniqueAndContainersComeFirst) {
    std::set<std::string> seen;
    for (const ControlRow& row : WindowLayout()) {
        if (!*row.name) continue;  // the one nameless menu item
        EXPECT_TRUE(seen.insert(row.name).second) << "twice: " << row.name;
        if (*row.parent) {
            EXPECT_TRUE(seen.count(row.parent)) << row.name << " before " << row.parent;
        }
    }
    // Nine group boxes, 17 colour buttons, 7 gobos, 8 of each scanner column part.
    MainWindow w;
    auto count = [&](ControlKind kind) {
        int n = 0;
        for (const auto& c : w.Controls()) n += c->Kind() == kind;
        return n;
    };
    EXPECT_EQ(count(ControlKind::GroupBox), 9);
    EXPECT_EQ(count(ControlKind::SpinEdit), 8);
    EXPECT_EQ(count(ControlKind::Panel), 8);
    EXPECT_EQ(count(ControlKind::ScrollBar), 5);
    EXPECT_EQ(count(ControlKind::StaticText), 3);
    EXPECT_EQ(count(ControlKind::SpeedButton), 17 + 4 + 7 + 3 + 4 + 5 + 1 + 8 + 13);
}

TEST(WindowLayout, RadioGroupsHaveOnePressedButtonAndTogglesNone) {
    MainWindow w;
    // (container, GroupIndex) -> (members, pressed)
    std::map<std::pair<std::string, int>, std::pair<int, int>> groups;
    for (const auto& c : w.Controls()) {
        auto* b = dynamic_cast<SpeedButton*>(c.get());
        if (!b || b->GroupIndex == 0) continue;
        auto& g = groups[{b->Parent()->Name(), b->GroupIndex}];
        ++g.first;
        g.second += b->Down();
    }
    const std::map<std::pair<std::string, int>, std::pair<int, int>> expected = {
        {{"GroupBox2", 1}, {17, 1}}, {{"PanTiltSpeed", 3}, {4, 1}}, {{"GroupBox3", 4}, {7, 1}},
        {{"GroupBox3", 5}, {3, 1}},  {{"GroupBox4", 6}, {3, 1}},    {{"GroupBox5", 7}, {5, 1}},
        {{"GroupBox1", 9}, {1, 0}},  {{"GroupBox1", 10}, {1, 0}},   {{"GroupBox1", 11}, {1, 0}},
        {{"GroupBox1", 12}, {1, 0}}, {{"GroupBox1", 13}, {1, 0}},   {{"GroupBox1", 14}, {1, 0}},
        {{"GroupBox1", 15}, {1, 0}}, {{"GroupBox1", 16}, {1, 0}},
    };
    EXPECT_EQ(groups, expected);
    for (const char* pressed : {"VFarbe1", "SpeedButNorm", "Gobo1But", "RotStopBut", "ShutOpenBut", "EffOpen"})
        EXPECT_TRUE(w.Get<SpeedButton>(pressed).Down()) << pressed;
    for (int k = 18; k <= 25; ++k) {
        auto& t = w.Get<SpeedButton>("SpeedButton" + std::to_string(k));
        EXPECT_TRUE(t.AllowAllUp);
        EXPECT_EQ(t.GroupIndex, k - 9);
    }
    // The momentary buttons are outside every group.
    for (const char* momentary : {"ShutFlashBut", "ResetBut", "BtnLaden", "BtnPlay"})
        EXPECT_EQ(w.Get<SpeedButton>(momentary).GroupIndex, 0) << momentary;
}

TEST(WindowLayout, SceneSetterIsIdleAtCreation) {
    MainWindow w;
    const std::pair<const char*, bool> kEnabled[] = {
        {"LabelShowName", true},    {"BtnLaden", true},    {"BtnSpeichern", false}, {"ComboBoxShow", true},
        {"BtnEdit", true},          {"BtnExit", false},    {"BtnEnd", false},       {"BtnStepZu", false},
        {"StaticLabelSteps", true}, {"BtnStepVor", false}, {"BtnSecPlu", false},    {"BtnSecMin", false},
        {"StaticTime", true},       {"BtnMsecPlu", false}, {"BtnMsecMin", false},   {"BtnStop", false},
        {"BtnPlay", false},
    };
    for (auto [name, enabled] : kEnabled) EXPECT_EQ(w.Find(name)->Enabled(), enabled) << name;

    auto& combo = w.Get<ComboBox>("ComboBoxShow");
    ASSERT_EQ(combo.Items().size(), 20u);
    EXPECT_EQ(combo.Items().front(), "SCENE 1");
    EXPECT_EQ(combo.Items()[9], "SCENE 10");
    EXPECT_EQ(combo.Items().back(), "SCENE 20");
    EXPECT_EQ(combo.ItemIndex(), 0);
}

TEST(WindowLayout, ValuesAndRangesAtCreation) {
    MainWindow w;
    struct Bar {
        const char* name;
        int min, max, position, small, large;
        bool vertical;
    };
    const Bar kBars[] = {
        {"VeloBar1", 0, 232, 232, 8, 10, false},  {"BarColorScroll", 128, 255, 128, 1, 1, false},
        {"RotLinksBar", 0, 118, 118, 1, 1, true}, {"RotRechtsBar", 130, 255, 255, 1, 1, true},
        {"ShutterBar", 10, 239, 239, 1, 1, true},
    };
    for (const Bar& b : kBars) {
        SCOPED_TRACE(b.name);
        auto& bar = w.Get<ScrollBar>(b.name);
        EXPECT_EQ(bar.Min(), b.min);
        EXPECT_EQ(bar.Max(), b.max);
        EXPECT_EQ(bar.Position(), b.position);
        EXPECT_EQ(bar.SmallChange(), b.small);
        EXPECT_EQ(bar.LargeChange(), b.large);
        EXPECT_EQ(bar.Orientation() == ScrollKind::Vertical, b.vertical);
    }
    EXPECT_TRUE(w.Get<ScrollBar>("BarColorScroll").ShowHint());
    EXPECT_EQ(w.Get<ScrollBar>("BarColorScroll").Hint(), "");

    auto& last = w.AdrSc(8);
    EXPECT_EQ(last.MinValue, 56);
    EXPECT_EQ(last.MaxValue, 472);
    EXPECT_EQ(last.Value(), 57);
    EXPECT_EQ(last.Hint(), "DMX StartAdresse Scanner8");
    EXPECT_EQ(w.LabelVBAdr(3).Hint(), "Kanalbelegung Scanner3");

    // Start-up reads pan and tilt back from the marker: 148 - 20 and 173 - 45.
    EXPECT_EQ(w.Beam1.Left() - 20, 128);
    EXPECT_EQ(w.Beam1.Top() - 45, 128);
    EXPECT_EQ(w.Beam1.Brush(), "clActiveBorder");
}

TEST(WindowLayout, FontsAndColours) {
    MainWindow w;
    struct Look {
        const char* name;
        int height;
        bool bold;
        const char* family;
        const char* color;
        const char* background;
        Align align;
    };
    const Look kLooks[] = {
        {"GroupBox3", 11, true, "Arial", "clWindowText", "", Align::Left},
        // What names no weight takes its group box's bold; what says normal stays normal.
        {"Label38", 11, true, "Arial", "clWindowText", "", Align::Left},
        {"Label28", 11, true, "Arial", "clWindowText", "", Align::Left},
        {"Label25", 11, true, "Arial", "clWindowText", "", Align::Center},
        {"BezLabelPan", 11, true, "Arial", "clWindowText", "", Align::Left},
        {"AdrSc1", 11, true, "Arial", "clWindowText", "", Align::Left},
        {"Label31", 9, false, "Arial", "clWindowText", "", Align::Left},
        {"LabelVBAdr1", 9, false, "Arial", "clWindowText", "", Align::Center},  // inside a panel of a bold group
        {"LabelGoboRot", 11, true, "Arial", "clBlue", "", Align::Center},
        {"Label14", 11, true, "Arial", "clHotLight", "", Align::Right},
        {"Label15", 9, true, "Arial", "clWindowText", "", Align::Center},
        {"Label3", 13, true, "Arial", "clWindowText", "", Align::Left},
        {"Label29", 9, false, "Arial", "clWindowText", "", Align::Left},
        {"LabelShowName", 19, true, "Arial", "clYellow", "clInfoText", Align::Center},
        {"ComboBoxShow", 16, true, "Arial", "clLime", "clInfoText", Align::Left},
        {"StaticLabelSteps", 29, true, "Arial", "clRed", "clInfoBk", Align::Center},
        {"StaticTime", 21, true, "Verdana", "clLime", "", Align::Center},  // on the group's colour
        {"Label39", 16, true, "Arial", "clWindowText", "", Align::Left},
        {"BtnEdit", 11, true, "Arial", "clWindowText", "", Align::Left},
        {"Label51", 11, true, "Arial", "clHotLight", "clMoneyGreen", Align::Center},
        {"Label48", 11, true, "Arial", "clWindow", "clGradientActiveCaption", Align::Right},
    };
    for (const Look& l : kLooks) {
        SCOPED_TRACE(l.name);
        Control& c = *w.Find(l.name);
        EXPECT_EQ(c.font().height, l.height);
        EXPECT_EQ(c.font().bold, l.bold);
        EXPECT_EQ(c.font().family, l.family);
        EXPECT_EQ(c.font().color, l.color);
        EXPECT_EQ(c.Color(), l.background);
        EXPECT_EQ(c.Alignment(), l.align);
    }
    EXPECT_TRUE(w.Find("Label23")->WordWrap());
    EXPECT_EQ(w.Find("Label23")->Caption(), "Flut- licht");
}

TEST(WindowLayout, PointersFollowTheKindOfControl) {
    MainWindow w;
    for (const auto& c : w.Controls()) {
        const std::string& n = c->Name();
        int expected;
        if (n == "Image1")
            expected = crBeam;
        else if (n == "Beam1")
            expected = crNoDrop;
        else if (n.rfind("SpeedButton", 0) == 0 && n != "SpeedButton18")
            expected = crDefault;
        else if (c->Kind() == ControlKind::SpeedButton || c->Kind() == ControlKind::ScrollBar ||
                 c->Kind() == ControlKind::ComboBox)
            expected = crHandPoint;
        else
            expected = crDefault;
        EXPECT_EQ(c->Cursor(), expected) << n;
    }
}

TEST(WindowLayout, PicturesFollowOneNamingScheme) {
    MainWindow w;
    EXPECT_EQ(w.VFarbe1.Glyph(), "colour:full:1");
    EXPECT_EQ(w.Get<SpeedButton>("HFarbe5").Glyph(), "colour:half:5");
    EXPECT_EQ(w.Get<SpeedButton>("Gobo4But").Glyph(), "gobo:4");
    EXPECT_EQ(w.Get<SpeedButton>("SpeedButMed").Glyph(), "speed:med");
    EXPECT_EQ(w.Get<SpeedButton>("BtnStepZu").Glyph(), "step:back");
    EXPECT_EQ(w.Image1.Picture(), "pad");
    // A speed button shows either a picture or a caption, never nothing.
    for (const auto& c : w.Controls()) {
        if (auto* b = dynamic_cast<SpeedButton*>(c.get())) {
            EXPECT_NE(b->Glyph().empty(), b->Caption().empty()) << b->Name();
        }
    }
    // The marker lies in front of the pad.
    const auto& kids = w.Find("PanTiltMove")->Children();
    auto at = [&](const Control& c) { return std::find(kids.begin(), kids.end(), &c) - kids.begin(); };
    EXPECT_GT(at(w.Beam1), at(w.Image1));
}

TEST(WindowLayout, MenuTimersAndFileDialogs) {
    MainWindow w;
    struct Item {
        const char* name;
        const char* menu;
        const char* caption;
        bool enabled, checked;
        int tag;
    };
    const Item kItems[] = {
        {"Datei1", "Form1", "&Show", true, false, 0},
        {"ffnen1", "Datei1", "Show \xC3\x96&ffnen...", true, false, 0},
        {"Speichern1", "Datei1", "Show &Speichern", false, false, 0},
        {"Speichernunter1", "Datei1", "Show Speichern &unter...", false, false, 0},
        {"Optionen1", "Datei1", "Optionen...", true, false, 0},
        {"Beenden1", "Datei1", "Programm &Beenden", true, false, 0},
        {"Stop1", "DMX1", "Stop", false, false, 0},
        {"Druckerportauswhlen1", "DMX1", "Druckerport ausw\xC3\xA4hlen", true, false, 0},
        {"LPT1", "Druckerportauswhlen1", "LPT1: 378", true, true, 0},
        {"LPT3", "Druckerportauswhlen1", "LPT3: 37F", true, false, 2},
        {"Info1", "Hilfe1", "In&fo...", true, false, 0},
    };
    for (const Item& i : kItems) {
        SCOPED_TRACE(i.name);
        auto& m = w.Get<MenuItem>(i.name);
        EXPECT_EQ(m.Parent()->Name(), i.menu);
        EXPECT_EQ(m.Caption(), i.caption);
        EXPECT_EQ(m.Enabled(), i.enabled);
        EXPECT_EQ(m.Checked(), i.checked);
        EXPECT_EQ(m.Tag(), i.tag);
    }
    ASSERT_EQ(w.Menus().size(), 3u);
    const auto& file = w.Menus()[0]->Children();
    ASSERT_EQ(file.size(), 8u);
    EXPECT_TRUE(file[3]->Name() == "N1" && static_cast<MenuItem*>(file[3])->IsSeparator());
    EXPECT_EQ(file[6]->Name(), "");  // the nameless, empty item between N2 and Beenden1
    EXPECT_EQ(file[6]->Caption(), "");
    EXPECT_EQ(file[7]->Name(), "Beenden1");

    ASSERT_EQ(w.Timers().size(), 3u);
    for (const auto& t : w.Timers()) {
        EXPECT_FALSE(t->Enabled()) << t->Name();
        EXPECT_EQ(t->Interval(), 1000) << t->Name();
    }

    EXPECT_EQ(w.OpenDialog1.filter, "Shows|*.lrt|Alle Dateien|*.*");
    EXPECT_EQ(w.SaveDialog1.filter, "Shows|*.lrt|AlleDateien|*.*");
    for (const FileDialogSettings* d : {&w.OpenDialog1, &w.SaveDialog1}) {
        EXPECT_EQ(d->file_name, "Show");
        EXPECT_EQ(d->default_ext, "lrt");
        EXPECT_EQ(d->initial_dir, "C:");
    }
    EXPECT_TRUE(w.OpenDialog1.no_change_dir);
    EXPECT_FALSE(w.SaveDialog1.no_change_dir);
}

}  // namespace
}  // namespace lumiroute
