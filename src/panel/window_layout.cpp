// The main window's creation state as data: one row per control, in creation order
// (a container before what it holds, a menu before its items).

#include "panel/main_window.h"

namespace lumiroute {

namespace {

using K = ControlKind;

constexpr ControlRow kLayout[] = {
    // ---- group boxes ----
    {.kind = K::GroupBox, .name = "GroupBox7", .left = 290, .top = 8, .width = 529, .height = 41, .caption = "DMX Monitor", .bold = 1},
    {.kind = K::GroupBox, .name = "GroupBox6", .left = 48, .top = 56, .width = 772, .height = 81, .caption = "Scene Setter", .bold = 1},
    {.kind = K::GroupBox, .name = "GroupBox1", .left = 48, .top = 146, .width = 440, .height = 143, .caption = "Scanner", .bold = 1},
    {.kind = K::GroupBox, .name = "PanTiltSpeed", .left = 504, .top = 146, .width = 316, .height = 143, .caption = "Pan/Tilt Speed", .bold = 1},
    {.kind = K::GroupBox, .name = "GroupBox2", .left = 48, .top = 296, .width = 440, .height = 89, .caption = "Color", .bold = 1},
    {.kind = K::GroupBox, .name = "PanTiltMove", .left = 504, .top = 298, .width = 316, .height = 359, .caption = "Pan/Tilt Move", .bold = 1},
    {.kind = K::GroupBox, .name = "GroupBox3", .left = 48, .top = 392, .width = 440, .height = 108, .caption = "Gobo / Goborotation / Effects", .bold = 1},
    {.kind = K::GroupBox, .name = "GroupBox4", .left = 48, .top = 504, .width = 217, .height = 153, .caption = "Shutter / Strobe", .bold = 1},
    {.kind = K::GroupBox, .name = "GroupBox5", .left = 272, .top = 504, .width = 217, .height = 153, .caption = "Effects", .bold = 1},

    // ---- DMX monitor: shutter value cell (the rest of the row comes with the full window) ----
    {.kind = K::Label, .name = "Label47", .parent = "GroupBox7", .left = 88 + 44 * 6, .top = 24, .width = 40, .height = 14, .caption = "245", .font_color = "clWindow", .color = "clGradientActiveCaption", .align = Align::Right},

    // ---- Scanner: eight slots ----
    {.kind = K::SpinEdit, .name = "AdrSc1", .parent = "GroupBox1", .left = 11, .top = 18, .width = 40, .height = 23, .hint = "DMX StartAdresse Scanner1", .show_hint = true, .min = 0, .max = 416, .position = 1},
    {.kind = K::SpinEdit, .name = "AdrSc2", .parent = "GroupBox1", .left = 65, .top = 18, .width = 40, .height = 23, .hint = "DMX StartAdresse Scanner2", .show_hint = true, .min = 8, .max = 424, .position = 9},
    {.kind = K::SpinEdit, .name = "AdrSc3", .parent = "GroupBox1", .left = 119, .top = 18, .width = 40, .height = 23, .hint = "DMX StartAdresse Scanner3", .show_hint = true, .min = 16, .max = 432, .position = 17},
    {.kind = K::SpinEdit, .name = "AdrSc4", .parent = "GroupBox1", .left = 173, .top = 18, .width = 40, .height = 23, .hint = "DMX StartAdresse Scanner4", .show_hint = true, .min = 24, .max = 440, .position = 25},
    {.kind = K::SpinEdit, .name = "AdrSc5", .parent = "GroupBox1", .left = 227, .top = 18, .width = 40, .height = 23, .hint = "DMX StartAdresse Scanner5", .show_hint = true, .min = 32, .max = 448, .position = 33},
    {.kind = K::SpinEdit, .name = "AdrSc6", .parent = "GroupBox1", .left = 281, .top = 18, .width = 40, .height = 23, .hint = "DMX StartAdresse Scanner6", .show_hint = true, .min = 40, .max = 456, .position = 41},
    {.kind = K::SpinEdit, .name = "AdrSc7", .parent = "GroupBox1", .left = 335, .top = 18, .width = 40, .height = 23, .hint = "DMX StartAdresse Scanner7", .show_hint = true, .min = 48, .max = 464, .position = 49},
    {.kind = K::SpinEdit, .name = "AdrSc8", .parent = "GroupBox1", .left = 389, .top = 18, .width = 40, .height = 23, .hint = "DMX StartAdresse Scanner8", .show_hint = true, .min = 56, .max = 472, .position = 57},
    {.kind = K::Panel, .name = "PanelVBAdr1", .parent = "GroupBox1", .left = 8, .top = 46, .width = 46, .height = 16},
    {.kind = K::Panel, .name = "PanelVBAdr2", .parent = "GroupBox1", .left = 62, .top = 46, .width = 46, .height = 16},
    {.kind = K::Panel, .name = "PanelVBAdr3", .parent = "GroupBox1", .left = 116, .top = 46, .width = 46, .height = 16},
    {.kind = K::Panel, .name = "PanelVBAdr4", .parent = "GroupBox1", .left = 170, .top = 46, .width = 46, .height = 16},
    {.kind = K::Panel, .name = "PanelVBAdr5", .parent = "GroupBox1", .left = 224, .top = 46, .width = 46, .height = 16},
    {.kind = K::Panel, .name = "PanelVBAdr6", .parent = "GroupBox1", .left = 278, .top = 46, .width = 46, .height = 16},
    {.kind = K::Panel, .name = "PanelVBAdr7", .parent = "GroupBox1", .left = 332, .top = 46, .width = 46, .height = 16},
    {.kind = K::Panel, .name = "PanelVBAdr8", .parent = "GroupBox1", .left = 386, .top = 46, .width = 46, .height = 16},
    {.kind = K::Label, .name = "LabelVBAdr1", .parent = "PanelVBAdr1", .left = 4, .top = 3, .width = 40, .height = 10, .caption = "1 - 8", .hint = "Kanalbelegung Scanner1", .show_hint = true, .font_height = 9, .bold = 0, .align = Align::Center},
    {.kind = K::Label, .name = "LabelVBAdr2", .parent = "PanelVBAdr2", .left = 4, .top = 3, .width = 40, .height = 10, .caption = "9 - 16", .hint = "Kanalbelegung Scanner2", .show_hint = true, .font_height = 9, .bold = 0, .align = Align::Center},
    {.kind = K::Label, .name = "LabelVBAdr3", .parent = "PanelVBAdr3", .left = 4, .top = 3, .width = 40, .height = 10, .caption = "17 - 24", .hint = "Kanalbelegung Scanner3", .show_hint = true, .font_height = 9, .bold = 0, .align = Align::Center},
    {.kind = K::Label, .name = "LabelVBAdr4", .parent = "PanelVBAdr4", .left = 4, .top = 3, .width = 40, .height = 10, .caption = "25 - 32", .hint = "Kanalbelegung Scanner4", .show_hint = true, .font_height = 9, .bold = 0, .align = Align::Center},
    {.kind = K::Label, .name = "LabelVBAdr5", .parent = "PanelVBAdr5", .left = 4, .top = 3, .width = 40, .height = 10, .caption = "33 - 40", .hint = "Kanalbelegung Scanner5", .show_hint = true, .font_height = 9, .bold = 0, .align = Align::Center},
    {.kind = K::Label, .name = "LabelVBAdr6", .parent = "PanelVBAdr6", .left = 4, .top = 3, .width = 40, .height = 10, .caption = "41 - 48", .hint = "Kanalbelegung Scanner6", .show_hint = true, .font_height = 9, .bold = 0, .align = Align::Center},
    {.kind = K::Label, .name = "LabelVBAdr7", .parent = "PanelVBAdr7", .left = 4, .top = 3, .width = 40, .height = 10, .caption = "49 - 56", .hint = "Kanalbelegung Scanner7", .show_hint = true, .font_height = 9, .bold = 0, .align = Align::Center},
    {.kind = K::Label, .name = "LabelVBAdr8", .parent = "PanelVBAdr8", .left = 4, .top = 3, .width = 40, .height = 10, .caption = "57 - 64", .hint = "Kanalbelegung Scanner8", .show_hint = true, .font_height = 9, .bold = 0, .align = Align::Center},

    // ---- Pan/Tilt Speed ----
    {.kind = K::ScrollBar, .name = "VeloBar1", .parent = "PanTiltSpeed", .left = 10, .top = 93, .width = 296, .height = 17, .hint = "Speed ohne Beschleunigung", .show_hint = true, .cursor = crHandPoint, .min = 0, .max = 232, .position = 232, .small_change = 8, .large_change = 10},
    {.kind = K::Label, .name = "Label38", .parent = "PanTiltSpeed", .left = 136, .top = 122, .caption = "Wert = "},
    {.kind = K::Label, .name = "LabelSpeed", .parent = "PanTiltSpeed", .left = 176, .top = 122, .width = 18, .caption = "232", .bold = 1, .font_color = "clHotLight"},

    // ---- Color ----
    {.kind = K::SpeedButton, .name = "VFarbe1", .parent = "GroupBox2", .left = 10, .top = 16, .width = 28, .height = 28, .tag = 0, .group = 1, .down = true, .cursor = crHandPoint, .glyph = "colour:0"},
    {.kind = K::Label, .name = "Label13", .parent = "GroupBox2", .left = 94, .top = 67, .caption = "Color ="},
    {.kind = K::Label, .name = "Label14", .parent = "GroupBox2", .left = 138, .top = 68, .width = 18, .height = 12, .caption = "0", .bold = 1, .font_color = "clHotLight", .align = Align::Right},

    // ---- Pan/Tilt Move ----
    {.kind = K::Image, .name = "Image1", .parent = "PanTiltMove", .left = 20, .top = 45, .width = 276, .height = 276, .cursor = crBeam, .glyph = "pad"},
    {.kind = K::Shape, .name = "Beam1", .parent = "PanTiltMove", .left = 148, .top = 173, .width = 20, .height = 20, .cursor = crNoDrop},
    {.kind = K::Label, .name = "BezLabelPan", .parent = "PanTiltMove", .left = 104, .top = 24, .caption = "Pan ="},
    {.kind = K::Label, .name = "LabelPan", .parent = "PanTiltMove", .left = 136, .top = 24, .width = 18, .caption = "128", .bold = 1, .font_color = "clHotLight"},
    {.kind = K::Label, .name = "BezLabelTilt", .parent = "PanTiltMove", .left = 240, .top = 24, .caption = "Tilt ="},
    {.kind = K::Label, .name = "LabelTilt", .parent = "PanTiltMove", .left = 272, .top = 24, .width = 18, .caption = "128", .bold = 1, .font_color = "clHotLight"},

    // ---- Gobo / Goborotation ----
    {.kind = K::SpeedButton, .name = "Gobo1But", .parent = "GroupBox3", .left = 10, .top = 30, .width = 28, .height = 28, .tag = 0, .group = 4, .down = true, .cursor = crHandPoint, .glyph = "gobo:1"},
    {.kind = K::SpeedButton, .name = "RotStopBut", .parent = "GroupBox3", .left = 320, .top = 44, .width = 28, .height = 28, .tag = 124, .group = 5, .down = true, .cursor = crHandPoint, .glyph = "rot:stop"},
    {.kind = K::Label, .name = "Label21", .parent = "GroupBox3", .left = 72, .top = 80, .caption = "Gobo = "},
    {.kind = K::Label, .name = "LabelGobo", .parent = "GroupBox3", .left = 112, .top = 80, .width = 18, .caption = "0", .bold = 1, .font_color = "clHotLight", .align = Align::Center},
    {.kind = K::Label, .name = "Label19", .parent = "GroupBox3", .left = 296, .top = 80, .caption = "Rotation = "},
    {.kind = K::Label, .name = "LabelGoboRot", .parent = "GroupBox3", .left = 354, .top = 80, .width = 18, .caption = "124", .bold = 1, .font_color = "clBlue", .align = Align::Center},

    // ---- Shutter / Strobe ----
    {.kind = K::SpeedButton, .name = "ShutOpenBut", .parent = "GroupBox4", .left = 16, .top = 40, .width = 28, .height = 28, .tag = 245, .group = 6, .down = true, .cursor = crHandPoint, .glyph = "shutter:open"},
    {.kind = K::SpeedButton, .name = "ShutCloseBut", .parent = "GroupBox4", .left = 16, .top = 72, .width = 28, .height = 28, .tag = 0, .group = 6, .cursor = crHandPoint, .glyph = "shutter:closed"},
    {.kind = K::SpeedButton, .name = "StrobeBut", .parent = "GroupBox4", .left = 100, .top = 40, .width = 28, .height = 28, .caption = "ON", .group = 6, .bold = 1, .cursor = crHandPoint},
    {.kind = K::Label, .name = "Label36", .parent = "GroupBox4", .left = 64, .top = 136, .caption = "Wert = "},
    {.kind = K::Label, .name = "Label34", .parent = "GroupBox4", .left = 104, .top = 136, .width = 18, .caption = "245", .bold = 1, .font_color = "clHotLight"},

    // ---- Effects ----
    {.kind = K::SpeedButton, .name = "EffOpen", .parent = "GroupBox5", .left = 32, .top = 26, .width = 28, .height = 28, .tag = 76, .group = 7, .down = true, .cursor = crHandPoint, .glyph = "effect:open"},
    {.kind = K::Label, .name = "Label37", .parent = "GroupBox5", .left = 72, .top = 136, .caption = "Wert = "},
    {.kind = K::Label, .name = "Label35", .parent = "GroupBox5", .left = 112, .top = 136, .width = 18, .caption = "76", .bold = 1, .font_color = "clHotLight"},

    // ---- main menu ----
    {.kind = K::MenuItem, .name = "Datei1", .caption = "&Show"},
    {.kind = K::MenuItem, .name = "ffnen1", .parent = "Datei1", .caption = "Show \xC3\x96&ffnen..."},
    {.kind = K::MenuItem, .name = "Speichern1", .parent = "Datei1", .caption = "Show &Speichern", .enabled = false},
    {.kind = K::MenuItem, .name = "Speichernunter1", .parent = "Datei1", .caption = "Show Speichern &unter...", .enabled = false},
    {.kind = K::MenuItem, .name = "N1", .parent = "Datei1", .caption = "-"},
    {.kind = K::MenuItem, .name = "Optionen1", .parent = "Datei1", .caption = "Optionen..."},
    {.kind = K::MenuItem, .name = "N2", .parent = "Datei1", .caption = "-"},
    {.kind = K::MenuItem, .name = "", .parent = "Datei1", .caption = ""},
    {.kind = K::MenuItem, .name = "Beenden1", .parent = "Datei1", .caption = "Programm &Beenden"},
    {.kind = K::MenuItem, .name = "DMX1", .caption = "DMX"},
    {.kind = K::MenuItem, .name = "Start1", .parent = "DMX1", .caption = "Start"},
    {.kind = K::MenuItem, .name = "Stop1", .parent = "DMX1", .caption = "Stop", .enabled = false},
    {.kind = K::MenuItem, .name = "Druckerportauswhlen1", .parent = "DMX1", .caption = "Druckerport ausw\xC3\xA4hlen"},
    {.kind = K::MenuItem, .name = "LPT1", .parent = "Druckerportauswhlen1", .caption = "LPT1: 378", .tag = 0, .checked = true},
    {.kind = K::MenuItem, .name = "LPT2", .parent = "Druckerportauswhlen1", .caption = "LPT2: 37A", .tag = 1},
    {.kind = K::MenuItem, .name = "LPT3", .parent = "Druckerportauswhlen1", .caption = "LPT3: 37F", .tag = 2},
    {.kind = K::MenuItem, .name = "Hilfe1", .caption = "&Hilfe"},
    {.kind = K::MenuItem, .name = "Info1", .parent = "Hilfe1", .caption = "In&fo..."},
};

constexpr TimerRow kTimers[] = {
    {"TimerReset", 1000},
    {"TimerSteps", 1000},
    {"TimerScWahl", 1000},
};

}  // namespace

std::span<const ControlRow> WindowLayout() { return kLayout; }
std::span<const TimerRow> WindowTimers() { return kTimers; }

}  // namespace lumiroute
