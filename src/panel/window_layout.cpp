// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's creation state as data: one row per control, in creation order
// (a container before what it holds, a menu before its items). A later row of the
// same container lies in front of an earlier one, which is why Beam1 follows Image1.
//
// Sizes are left at 0 where a control takes its size from its caption; such labels
// size themselves to their text.

#include "panel/main_window.h"

namespace lumiroute {

namespace {

using K = ControlKind;

// One row a line, so that a row reads as the control it makes.
// clang-format off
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

    // ---- DMX Monitor: a header row and the value row that step recall and the editor write ----
    {.kind = K::Label, .name = "Time", .parent = "GroupBox7", .left = 88, .top = 10, .width = 40, .height = 14, .caption = "Time", .font_color = "clHotLight", .color = "clMoneyGreen", .align = Align::Center},
    {.kind = K::Label, .name = "Label51", .parent = "GroupBox7", .left = 132, .top = 10, .width = 40, .height = 14, .caption = "Pan", .font_color = "clHotLight", .color = "clMoneyGreen", .align = Align::Center},
    {.kind = K::Label, .name = "Label52", .parent = "GroupBox7", .left = 176, .top = 10, .width = 40, .height = 14, .caption = "Tilt", .font_color = "clHotLight", .color = "clMoneyGreen", .align = Align::Center},
    {.kind = K::Label, .name = "Label53", .parent = "GroupBox7", .left = 220, .top = 10, .width = 40, .height = 14, .caption = "Speed", .font_color = "clHotLight", .color = "clMoneyGreen", .align = Align::Center},
    {.kind = K::Label, .name = "Label54", .parent = "GroupBox7", .left = 264, .top = 10, .width = 40, .height = 14, .caption = "Gobo", .font_color = "clHotLight", .color = "clMoneyGreen", .align = Align::Center},
    {.kind = K::Label, .name = "Label55", .parent = "GroupBox7", .left = 308, .top = 10, .width = 40, .height = 14, .caption = "Farbe", .font_color = "clHotLight", .color = "clMoneyGreen", .align = Align::Center},
    {.kind = K::Label, .name = "Label56", .parent = "GroupBox7", .left = 352, .top = 10, .width = 40, .height = 14, .caption = "Shutter", .font_color = "clHotLight", .color = "clMoneyGreen", .align = Align::Center},
    {.kind = K::Label, .name = "Label57", .parent = "GroupBox7", .left = 396, .top = 10, .width = 40, .height = 14, .caption = "Rotation", .font_color = "clHotLight", .color = "clMoneyGreen", .align = Align::Center},
    {.kind = K::Label, .name = "Label58", .parent = "GroupBox7", .left = 440, .top = 10, .width = 40, .height = 14, .caption = "Effect", .font_color = "clHotLight", .color = "clMoneyGreen", .align = Align::Center},
    {.kind = K::Label, .name = "Label59", .parent = "GroupBox7", .left = 484, .top = 10, .width = 40, .height = 14, .caption = "Steps", .font_color = "clHotLight", .color = "clMoneyGreen", .align = Align::Center},
    {.kind = K::Label, .name = "Label41", .parent = "GroupBox7", .left = 88, .top = 24, .width = 40, .height = 14, .caption = "1000", .font_color = "clWindow", .color = "clGradientActiveCaption", .align = Align::Right},
    {.kind = K::Label, .name = "Label42", .parent = "GroupBox7", .left = 132, .top = 24, .width = 40, .height = 14, .caption = "128", .font_color = "clWindow", .color = "clGradientActiveCaption", .align = Align::Right},
    {.kind = K::Label, .name = "Label43", .parent = "GroupBox7", .left = 176, .top = 24, .width = 40, .height = 14, .caption = "128", .font_color = "clWindow", .color = "clGradientActiveCaption", .align = Align::Right},
    {.kind = K::Label, .name = "Label44", .parent = "GroupBox7", .left = 220, .top = 24, .width = 40, .height = 14, .caption = "232", .font_color = "clWindow", .color = "clGradientActiveCaption", .align = Align::Right},
    {.kind = K::Label, .name = "Label45", .parent = "GroupBox7", .left = 264, .top = 24, .width = 40, .height = 14, .caption = "0", .font_color = "clWindow", .color = "clGradientActiveCaption", .align = Align::Right},
    {.kind = K::Label, .name = "Label46", .parent = "GroupBox7", .left = 308, .top = 24, .width = 40, .height = 14, .caption = "0", .font_color = "clWindow", .color = "clGradientActiveCaption", .align = Align::Right},
    {.kind = K::Label, .name = "Label47", .parent = "GroupBox7", .left = 352, .top = 24, .width = 40, .height = 14, .caption = "245", .font_color = "clWindow", .color = "clGradientActiveCaption", .align = Align::Right},
    {.kind = K::Label, .name = "Label48", .parent = "GroupBox7", .left = 396, .top = 24, .width = 40, .height = 14, .caption = "124", .font_color = "clWindow", .color = "clGradientActiveCaption", .align = Align::Right},
    {.kind = K::Label, .name = "Label49", .parent = "GroupBox7", .left = 440, .top = 24, .width = 40, .height = 14, .caption = "76", .font_color = "clWindow", .color = "clGradientActiveCaption", .align = Align::Right},
    {.kind = K::Label, .name = "Label50", .parent = "GroupBox7", .left = 484, .top = 24, .width = 40, .height = 14, .caption = "1", .font_color = "clWindow", .color = "clGradientActiveCaption", .align = Align::Right},

    // ---- Scene Setter: idle at creation, so only what starts a command is enabled ----
    {.kind = K::StaticText, .name = "LabelShowName", .parent = "GroupBox6", .left = 8, .top = 16, .width = 145, .height = 26, .caption = "Show1", .font_height = 19, .bold = 1, .font_color = "clYellow", .color = "clInfoText", .align = Align::Center, .frame = "sunken"},
    {.kind = K::SpeedButton, .name = "BtnLaden", .parent = "GroupBox6", .left = 8, .top = 48, .width = 70, .height = 26, .caption = "\xC3\x96" "FFNEN", .font_height = 11, .bold = 1, .cursor = crHandPoint},
    {.kind = K::SpeedButton, .name = "BtnSpeichern", .parent = "GroupBox6", .left = 84, .top = 48, .width = 70, .height = 26, .caption = "SPEICHERN", .enabled = false, .font_height = 11, .bold = 1, .cursor = crHandPoint},
    {.kind = K::ComboBox, .name = "ComboBoxShow", .parent = "GroupBox6", .left = 168, .top = 16, .width = 154, .height = 27, .font_height = 16, .bold = 1, .font_color = "clLime", .color = "clInfoText", .cursor = crHandPoint},
    {.kind = K::SpeedButton, .name = "BtnEdit", .parent = "GroupBox6", .left = 168, .top = 48, .width = 40, .height = 26, .caption = "EDIT", .font_height = 11, .bold = 1, .cursor = crHandPoint},
    {.kind = K::SpeedButton, .name = "BtnExit", .parent = "GroupBox6", .left = 212, .top = 48, .width = 40, .height = 26, .caption = "EXIT", .enabled = false, .font_height = 11, .bold = 1, .cursor = crHandPoint},
    {.kind = K::SpeedButton, .name = "BtnEnd", .parent = "GroupBox6", .left = 256, .top = 48, .width = 66, .height = 26, .caption = "END SCENE", .enabled = false, .font_height = 11, .bold = 1, .cursor = crHandPoint},
    {.kind = K::SpeedButton, .name = "BtnStepZu", .parent = "GroupBox6", .left = 344, .top = 34, .width = 30, .height = 40, .enabled = false, .font_height = 11, .bold = 1, .cursor = crHandPoint, .glyph = "step:back"},
    {.kind = K::Label, .name = "Label39", .parent = "GroupBox6", .left = 386, .top = 12, .caption = "Step", .font_height = 16, .bold = 1},
    {.kind = K::StaticText, .name = "StaticLabelSteps", .parent = "GroupBox6", .left = 376, .top = 34, .width = 57, .height = 40, .caption = "", .font_height = 29, .bold = 1, .font_color = "clRed", .color = "clInfoBk", .align = Align::Center, .frame = "sunken"},
    {.kind = K::SpeedButton, .name = "BtnStepVor", .parent = "GroupBox6", .left = 434, .top = 34, .width = 80, .height = 40, .enabled = false, .font_height = 11, .bold = 1, .cursor = crHandPoint, .glyph = "step:forward"},
    {.kind = K::SpeedButton, .name = "BtnSecPlu", .parent = "GroupBox6", .left = 534, .top = 34, .width = 23, .height = 15, .caption = "+", .enabled = false, .font_height = 11, .bold = 1, .cursor = crHandPoint},
    {.kind = K::SpeedButton, .name = "BtnSecMin", .parent = "GroupBox6", .left = 534, .top = 49, .width = 23, .height = 15, .caption = "-", .enabled = false, .font_height = 11, .bold = 1, .cursor = crHandPoint},
    {.kind = K::Label, .name = "Label40", .parent = "GroupBox6", .left = 554, .top = 12, .caption = " Step Time", .font_height = 16, .bold = 1},
    {.kind = K::StaticText, .name = "StaticTime", .parent = "GroupBox6", .left = 558, .top = 34, .width = 76, .height = 30, .caption = "01:00", .font_height = 21, .bold = 1, .font_color = "clLime", .font_family = "Verdana", .align = Align::Center, .frame = "soft"},
    {.kind = K::SpeedButton, .name = "BtnMsecPlu", .parent = "GroupBox6", .left = 635, .top = 34, .width = 23, .height = 15, .caption = "+", .enabled = false, .font_height = 11, .bold = 1, .cursor = crHandPoint},
    {.kind = K::SpeedButton, .name = "BtnMsecMin", .parent = "GroupBox6", .left = 635, .top = 49, .width = 23, .height = 15, .caption = "-", .enabled = false, .font_height = 11, .bold = 1, .cursor = crHandPoint},
    {.kind = K::SpeedButton, .name = "BtnStop", .parent = "GroupBox6", .left = 676, .top = 32, .width = 40, .height = 40, .enabled = false, .font_height = 11, .bold = 1, .cursor = crHandPoint, .glyph = "stop"},
    {.kind = K::SpeedButton, .name = "BtnPlay", .parent = "GroupBox6", .left = 720, .top = 32, .width = 40, .height = 40, .enabled = false, .font_height = 11, .bold = 1, .cursor = crHandPoint, .glyph = "play"},

    // ---- Scanner: eight slots, 54 pixels apart ----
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
    {.kind = K::Label, .name = "Label3", .parent = "GroupBox1", .left = 29, .top = 62, .caption = "1", .font_height = 13, .bold = 1},
    {.kind = K::Label, .name = "Label4", .parent = "GroupBox1", .left = 84, .top = 62, .caption = "2", .font_height = 13, .bold = 1},
    {.kind = K::Label, .name = "Label5", .parent = "GroupBox1", .left = 138, .top = 62, .caption = "3", .font_height = 13, .bold = 1},
    {.kind = K::Label, .name = "Label6", .parent = "GroupBox1", .left = 190, .top = 62, .caption = "4", .font_height = 13, .bold = 1},
    {.kind = K::Label, .name = "Label9", .parent = "GroupBox1", .left = 245, .top = 62, .caption = "5", .font_height = 13, .bold = 1},
    {.kind = K::Label, .name = "Label10", .parent = "GroupBox1", .left = 299, .top = 62, .caption = "6", .font_height = 13, .bold = 1},
    {.kind = K::Label, .name = "Label11", .parent = "GroupBox1", .left = 354, .top = 62, .caption = "7", .font_height = 13, .bold = 1},
    {.kind = K::Label, .name = "Label12", .parent = "GroupBox1", .left = 407, .top = 62, .caption = "8", .font_height = 13, .bold = 1},
    // Each toggle is alone in its own group; only the first one carries the hand pointer.
    {.kind = K::SpeedButton, .name = "SpeedButton18", .parent = "GroupBox1", .left = 11, .top = 80, .width = 40, .height = 50, .group = 9, .allow_all_up = true, .cursor = crHandPoint, .glyph = "scanner"},
    {.kind = K::SpeedButton, .name = "SpeedButton19", .parent = "GroupBox1", .left = 65, .top = 80, .width = 40, .height = 50, .group = 10, .allow_all_up = true, .cursor = crDefault, .glyph = "scanner"},
    {.kind = K::SpeedButton, .name = "SpeedButton20", .parent = "GroupBox1", .left = 119, .top = 80, .width = 40, .height = 50, .group = 11, .allow_all_up = true, .cursor = crDefault, .glyph = "scanner"},
    {.kind = K::SpeedButton, .name = "SpeedButton21", .parent = "GroupBox1", .left = 173, .top = 80, .width = 40, .height = 50, .group = 12, .allow_all_up = true, .cursor = crDefault, .glyph = "scanner"},
    {.kind = K::SpeedButton, .name = "SpeedButton22", .parent = "GroupBox1", .left = 227, .top = 80, .width = 40, .height = 50, .group = 13, .allow_all_up = true, .cursor = crDefault, .glyph = "scanner"},
    {.kind = K::SpeedButton, .name = "SpeedButton23", .parent = "GroupBox1", .left = 281, .top = 80, .width = 40, .height = 50, .group = 14, .allow_all_up = true, .cursor = crDefault, .glyph = "scanner"},
    {.kind = K::SpeedButton, .name = "SpeedButton24", .parent = "GroupBox1", .left = 335, .top = 80, .width = 40, .height = 50, .group = 15, .allow_all_up = true, .cursor = crDefault, .glyph = "scanner"},
    {.kind = K::SpeedButton, .name = "SpeedButton25", .parent = "GroupBox1", .left = 389, .top = 80, .width = 40, .height = 50, .group = 16, .allow_all_up = true, .cursor = crDefault, .glyph = "scanner"},

    // ---- Pan/Tilt Speed ----
    {.kind = K::SpeedButton, .name = "SpeedButNorm", .parent = "PanTiltSpeed", .left = 10, .top = 64, .width = 50, .height = 22, .group = 3, .down = true, .cursor = crHandPoint, .glyph = "speed:norm"},
    {.kind = K::SpeedButton, .name = "SpeedButLow", .parent = "PanTiltSpeed", .left = 156, .top = 30, .width = 50, .height = 22, .tag = 236, .group = 3, .cursor = crHandPoint, .glyph = "speed:low"},
    {.kind = K::SpeedButton, .name = "SpeedButMed", .parent = "PanTiltSpeed", .left = 206, .top = 30, .width = 50, .height = 22, .tag = 244, .group = 3, .cursor = crHandPoint, .glyph = "speed:med"},
    {.kind = K::SpeedButton, .name = "SpeedButFast", .parent = "PanTiltSpeed", .left = 256, .top = 30, .width = 50, .height = 22, .tag = 251, .group = 3, .cursor = crHandPoint, .glyph = "speed:fast"},
    {.kind = K::Label, .name = "Label15", .parent = "PanTiltSpeed", .left = 156, .top = 15, .width = 150, .height = 11, .caption = "Bewegung mit Beschleunigung", .font_height = 9, .bold = 1, .align = Align::Center, .word_wrap = true},
    {.kind = K::ScrollBar, .name = "VeloBar1", .parent = "PanTiltSpeed", .left = 10, .top = 93, .width = 296, .height = 17, .hint = "Speed ohne Beschleunigung", .show_hint = true, .cursor = crHandPoint, .min = 0, .max = 232, .position = 232, .small_change = 8, .large_change = 10},
    {.kind = K::Label, .name = "Label38", .parent = "PanTiltSpeed", .left = 136, .top = 122, .caption = "Wert = "},
    {.kind = K::Label, .name = "LabelSpeed", .parent = "PanTiltSpeed", .left = 176, .top = 122, .width = 18, .caption = "232", .bold = 1, .font_color = "clHotLight"},

    // ---- Color: the colour wheel, one radio group with colour scrolling ----
    {.kind = K::SpeedButton, .name = "VFarbe1", .parent = "GroupBox2", .left = 10, .top = 16, .width = 28, .height = 28, .tag = 0, .group = 1, .down = true, .cursor = crHandPoint, .glyph = "colour:full:1"},
    {.kind = K::SpeedButton, .name = "VFarbe2", .parent = "GroupBox2", .left = 38, .top = 16, .width = 28, .height = 28, .tag = 22, .group = 1, .cursor = crHandPoint, .glyph = "colour:full:2"},
    {.kind = K::SpeedButton, .name = "VFarbe3", .parent = "GroupBox2", .left = 66, .top = 16, .width = 28, .height = 28, .tag = 36, .group = 1, .cursor = crHandPoint, .glyph = "colour:full:3"},
    {.kind = K::SpeedButton, .name = "VFarbe4", .parent = "GroupBox2", .left = 94, .top = 16, .width = 28, .height = 28, .tag = 52, .group = 1, .cursor = crHandPoint, .glyph = "colour:full:4"},
    {.kind = K::SpeedButton, .name = "VFarbe5", .parent = "GroupBox2", .left = 122, .top = 16, .width = 28, .height = 28, .tag = 68, .group = 1, .cursor = crHandPoint, .glyph = "colour:full:5"},
    {.kind = K::SpeedButton, .name = "VFarbe6", .parent = "GroupBox2", .left = 150, .top = 16, .width = 28, .height = 28, .tag = 84, .group = 1, .cursor = crHandPoint, .glyph = "colour:full:6"},
    {.kind = K::SpeedButton, .name = "VFarbe7", .parent = "GroupBox2", .left = 178, .top = 16, .width = 28, .height = 28, .tag = 100, .group = 1, .cursor = crHandPoint, .glyph = "colour:full:7"},
    {.kind = K::SpeedButton, .name = "VFarbe8", .parent = "GroupBox2", .left = 206, .top = 16, .width = 28, .height = 28, .tag = 116, .group = 1, .cursor = crHandPoint, .glyph = "colour:full:8"},
    {.kind = K::SpeedButton, .name = "HFarbe1", .parent = "GroupBox2", .left = 28, .top = 44, .width = 20, .height = 18, .tag = 12, .group = 1, .cursor = crHandPoint, .glyph = "colour:half:1"},
    {.kind = K::SpeedButton, .name = "HFarbe2", .parent = "GroupBox2", .left = 56, .top = 44, .width = 20, .height = 18, .tag = 28, .group = 1, .cursor = crHandPoint, .glyph = "colour:half:2"},
    {.kind = K::SpeedButton, .name = "HFarbe3", .parent = "GroupBox2", .left = 84, .top = 44, .width = 20, .height = 18, .tag = 44, .group = 1, .cursor = crHandPoint, .glyph = "colour:half:3"},
    {.kind = K::SpeedButton, .name = "HFarbe4", .parent = "GroupBox2", .left = 112, .top = 44, .width = 20, .height = 18, .tag = 60, .group = 1, .cursor = crHandPoint, .glyph = "colour:half:4"},
    {.kind = K::SpeedButton, .name = "HFarbe5", .parent = "GroupBox2", .left = 140, .top = 44, .width = 20, .height = 18, .tag = 76, .group = 1, .cursor = crHandPoint, .glyph = "colour:half:5"},
    {.kind = K::SpeedButton, .name = "HFarbe6", .parent = "GroupBox2", .left = 168, .top = 44, .width = 20, .height = 18, .tag = 92, .group = 1, .cursor = crHandPoint, .glyph = "colour:half:6"},
    {.kind = K::SpeedButton, .name = "HFarbe7", .parent = "GroupBox2", .left = 196, .top = 44, .width = 20, .height = 18, .tag = 108, .group = 1, .cursor = crHandPoint, .glyph = "colour:half:7"},
    {.kind = K::SpeedButton, .name = "HFarbe8", .parent = "GroupBox2", .left = 224, .top = 44, .width = 20, .height = 18, .tag = 124, .group = 1, .cursor = crHandPoint, .glyph = "colour:half:8"},
    {.kind = K::SpeedButton, .name = "FarbDurchlauf", .parent = "GroupBox2", .left = 306, .top = 18, .width = 80, .height = 20, .caption = "Color Scroll", .group = 1, .cursor = crHandPoint},
    {.kind = K::ScrollBar, .name = "BarColorScroll", .parent = "GroupBox2", .left = 260, .top = 45, .width = 173, .height = 17, .hint = "", .show_hint = true, .cursor = crHandPoint, .min = 128, .max = 255, .position = 128},
    {.kind = K::Label, .name = "Label7", .parent = "GroupBox2", .left = 256, .top = 24, .caption = "langsam", .bold = 0},
    {.kind = K::Label, .name = "Label8", .parent = "GroupBox2", .left = 400, .top = 24, .caption = "schnell", .bold = 0},
    {.kind = K::Label, .name = "Label13", .parent = "GroupBox2", .left = 94, .top = 67, .caption = "Color ="},
    {.kind = K::Label, .name = "Label14", .parent = "GroupBox2", .left = 138, .top = 68, .width = 18, .height = 12, .caption = "0", .bold = 1, .font_color = "clHotLight", .align = Align::Right},

    // ---- Pan/Tilt Move: the pad, then the marker in front of it ----
    {.kind = K::Image, .name = "Image1", .parent = "PanTiltMove", .left = 20, .top = 45, .width = 276, .height = 276, .cursor = crBeam, .glyph = "pad"},
    {.kind = K::Shape, .name = "Beam1", .parent = "PanTiltMove", .left = 148, .top = 173, .width = 20, .height = 20, .color = "clActiveBorder", .cursor = crNoDrop},
    {.kind = K::Label, .name = "BezLabelPan", .parent = "PanTiltMove", .left = 104, .top = 24, .caption = "Pan ="},
    {.kind = K::Label, .name = "LabelPan", .parent = "PanTiltMove", .left = 136, .top = 24, .width = 18, .caption = "128", .bold = 1, .font_color = "clHotLight"},
    {.kind = K::Label, .name = "BezLabelTilt", .parent = "PanTiltMove", .left = 240, .top = 24, .caption = "Tilt ="},
    {.kind = K::Label, .name = "LabelTilt", .parent = "PanTiltMove", .left = 272, .top = 24, .width = 18, .caption = "128", .bold = 1, .font_color = "clHotLight"},

    // ---- Gobo / Goborotation ----
    {.kind = K::SpeedButton, .name = "Gobo1But", .parent = "GroupBox3", .left = 10, .top = 30, .width = 28, .height = 28, .tag = 0, .group = 4, .down = true, .cursor = crHandPoint, .glyph = "gobo:1"},
    {.kind = K::SpeedButton, .name = "Gobo2But", .parent = "GroupBox3", .left = 38, .top = 30, .width = 28, .height = 28, .tag = 47, .group = 4, .cursor = crHandPoint, .glyph = "gobo:2"},
    {.kind = K::SpeedButton, .name = "Gobo3But", .parent = "GroupBox3", .left = 66, .top = 30, .width = 28, .height = 28, .tag = 78, .group = 4, .cursor = crHandPoint, .glyph = "gobo:3"},
    {.kind = K::SpeedButton, .name = "Gobo4But", .parent = "GroupBox3", .left = 94, .top = 30, .width = 28, .height = 28, .tag = 110, .group = 4, .cursor = crHandPoint, .glyph = "gobo:4"},
    {.kind = K::SpeedButton, .name = "Gobo5But", .parent = "GroupBox3", .left = 122, .top = 30, .width = 28, .height = 28, .tag = 142, .group = 4, .cursor = crHandPoint, .glyph = "gobo:5"},
    {.kind = K::SpeedButton, .name = "Gobo6But", .parent = "GroupBox3", .left = 150, .top = 30, .width = 28, .height = 28, .tag = 174, .group = 4, .cursor = crHandPoint, .glyph = "gobo:6"},
    {.kind = K::SpeedButton, .name = "Gobo7But", .parent = "GroupBox3", .left = 178, .top = 30, .width = 28, .height = 28, .tag = 206, .group = 4, .cursor = crHandPoint, .glyph = "gobo:7"},
    {.kind = K::Label, .name = "Label1", .parent = "GroupBox3", .left = 296, .top = 16, .caption = "Gobo Rotation"},
    {.kind = K::ScrollBar, .name = "RotLinksBar", .parent = "GroupBox3", .left = 260, .top = 12, .width = 16, .height = 90, .cursor = crHandPoint, .min = 0, .max = 118, .position = 118, .vertical = true},
    {.kind = K::SpeedButton, .name = "RotLinksBut", .parent = "GroupBox3", .left = 288, .top = 44, .width = 28, .height = 28, .group = 5, .cursor = crHandPoint, .glyph = "rot:left"},
    {.kind = K::SpeedButton, .name = "RotStopBut", .parent = "GroupBox3", .left = 320, .top = 44, .width = 28, .height = 28, .tag = 124, .group = 5, .down = true, .cursor = crHandPoint, .glyph = "rot:stop"},
    {.kind = K::SpeedButton, .name = "RotRechtsBut", .parent = "GroupBox3", .left = 352, .top = 44, .width = 28, .height = 28, .group = 5, .cursor = crHandPoint, .glyph = "rot:right"},
    {.kind = K::ScrollBar, .name = "RotRechtsBar", .parent = "GroupBox3", .left = 392, .top = 12, .width = 16, .height = 90, .cursor = crHandPoint, .min = 130, .max = 255, .position = 255, .vertical = true},
    {.kind = K::Label, .name = "Label2", .parent = "GroupBox3", .left = 238, .top = 12, .caption = "max", .font_height = 9, .bold = 0},
    {.kind = K::Label, .name = "Label17", .parent = "GroupBox3", .left = 240, .top = 88, .caption = "min", .font_height = 9, .bold = 0},
    {.kind = K::Label, .name = "Label16", .parent = "GroupBox3", .left = 412, .top = 12, .caption = "max", .font_height = 9, .bold = 0},
    {.kind = K::Label, .name = "Label18", .parent = "GroupBox3", .left = 412, .top = 88, .caption = "min", .font_height = 9, .bold = 0},
    {.kind = K::Label, .name = "Label21", .parent = "GroupBox3", .left = 72, .top = 80, .caption = "Gobo = "},
    {.kind = K::Label, .name = "LabelGobo", .parent = "GroupBox3", .left = 112, .top = 80, .width = 18, .caption = "0", .bold = 1, .font_color = "clHotLight", .align = Align::Center},
    {.kind = K::Label, .name = "Label19", .parent = "GroupBox3", .left = 296, .top = 80, .caption = "Rotation = "},
    {.kind = K::Label, .name = "LabelGoboRot", .parent = "GroupBox3", .left = 354, .top = 80, .width = 18, .caption = "124", .bold = 1, .font_color = "clBlue", .align = Align::Center},

    // ---- Shutter / Strobe ----
    {.kind = K::SpeedButton, .name = "ShutOpenBut", .parent = "GroupBox4", .left = 16, .top = 40, .width = 28, .height = 28, .tag = 245, .group = 6, .down = true, .cursor = crHandPoint, .glyph = "shutter:open"},
    {.kind = K::SpeedButton, .name = "ShutCloseBut", .parent = "GroupBox4", .left = 16, .top = 72, .width = 28, .height = 28, .tag = 0, .group = 6, .cursor = crHandPoint, .glyph = "shutter:closed"},
    {.kind = K::SpeedButton, .name = "ShutFlashBut", .parent = "GroupBox4", .left = 16, .top = 104, .width = 28, .height = 28, .tag = 255, .group = 0, .cursor = crHandPoint, .glyph = "shutter:flash"},
    {.kind = K::SpeedButton, .name = "StrobeBut", .parent = "GroupBox4", .left = 100, .top = 40, .width = 28, .height = 28, .caption = "ON", .group = 6, .bold = 1, .cursor = crHandPoint},
    {.kind = K::ScrollBar, .name = "ShutterBar", .parent = "GroupBox4", .left = 144, .top = 12, .width = 17, .height = 136, .cursor = crHandPoint, .min = 10, .max = 239, .position = 239, .vertical = true},
    {.kind = K::Label, .name = "Label28", .parent = "GroupBox4", .left = 16, .top = 24, .caption = "Shutter"},
    {.kind = K::Label, .name = "Label31", .parent = "GroupBox4", .left = 48, .top = 48, .caption = "Offen", .font_height = 9, .bold = 0},
    {.kind = K::Label, .name = "Label32", .parent = "GroupBox4", .left = 48, .top = 80, .caption = "Zu", .font_height = 9, .bold = 0},
    {.kind = K::Label, .name = "Label33", .parent = "GroupBox4", .left = 48, .top = 112, .caption = "1x Flash", .font_height = 9, .bold = 0},
    {.kind = K::Label, .name = "Label25", .parent = "GroupBox4", .left = 94, .top = 24, .width = 42, .caption = "Strobe", .align = Align::Center},
    {.kind = K::Label, .name = "Label29", .parent = "GroupBox4", .left = 170, .top = 26, .caption = "8 Blitze/s", .font_height = 9, .bold = 0},
    {.kind = K::Label, .name = "Label30", .parent = "GroupBox4", .left = 168, .top = 120, .caption = "1 Blitz/s", .font_height = 9, .bold = 0},
    {.kind = K::Label, .name = "Label36", .parent = "GroupBox4", .left = 64, .top = 136, .caption = "Wert = "},
    {.kind = K::Label, .name = "Label34", .parent = "GroupBox4", .left = 104, .top = 136, .width = 18, .caption = "245", .bold = 1, .font_color = "clHotLight"},

    // ---- Effects ----
    {.kind = K::SpeedButton, .name = "EffOpen", .parent = "GroupBox5", .left = 32, .top = 26, .width = 28, .height = 28, .tag = 76, .group = 7, .down = true, .cursor = crHandPoint, .glyph = "effect:open"},
    {.kind = K::SpeedButton, .name = "EffFloodBut", .parent = "GroupBox5", .left = 64, .top = 26, .width = 28, .height = 28, .tag = 0, .group = 7, .cursor = crHandPoint, .glyph = "effect:flood"},
    {.kind = K::SpeedButton, .name = "EffArtBut", .parent = "GroupBox5", .left = 96, .top = 26, .width = 28, .height = 28, .tag = 127, .group = 7, .cursor = crHandPoint, .glyph = "effect:art"},
    {.kind = K::SpeedButton, .name = "EffDayBut", .parent = "GroupBox5", .left = 128, .top = 26, .width = 28, .height = 28, .tag = 178, .group = 7, .cursor = crHandPoint, .glyph = "effect:day"},
    {.kind = K::SpeedButton, .name = "EffPrismBut", .parent = "GroupBox5", .left = 160, .top = 26, .width = 28, .height = 28, .tag = 228, .group = 7, .cursor = crHandPoint, .glyph = "effect:prism"},
    {.kind = K::Label, .name = "Label22", .parent = "GroupBox5", .left = 32, .top = 60, .width = 28, .caption = "Offen", .font_height = 9, .bold = 0, .align = Align::Center, .word_wrap = true},
    {.kind = K::Label, .name = "Label23", .parent = "GroupBox5", .left = 64, .top = 60, .width = 28, .caption = "Flut- licht", .font_height = 9, .bold = 0, .align = Align::Center, .word_wrap = true},
    {.kind = K::Label, .name = "Label24", .parent = "GroupBox5", .left = 96, .top = 60, .width = 28, .caption = "Kunst- licht Filter", .font_height = 9, .bold = 0, .align = Align::Center, .word_wrap = true},
    {.kind = K::Label, .name = "Label26", .parent = "GroupBox5", .left = 128, .top = 60, .width = 28, .caption = "Tages- licht Filter", .font_height = 9, .bold = 0, .align = Align::Center, .word_wrap = true},
    {.kind = K::Label, .name = "Label27", .parent = "GroupBox5", .left = 160, .top = 60, .width = 28, .caption = "Prisma", .font_height = 9, .bold = 0, .align = Align::Center, .word_wrap = true},
    {.kind = K::SpeedButton, .name = "ResetBut", .parent = "GroupBox5", .left = 36, .top = 109, .width = 20, .height = 20, .tag = 255, .group = 0, .cursor = crHandPoint, .glyph = "reset"},
    {.kind = K::Label, .name = "Label20", .parent = "GroupBox5", .left = 64, .top = 112, .width = 105, .height = 17, .caption = "<<<  RESET Scanner", .align = Align::Center},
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
    {.kind = K::MenuItem, .name = "Scanner1", .parent = "DMX1", .caption = "S&canner..."},
    {.kind = K::MenuItem, .name = "Buehnenansicht1", .parent = "DMX1", .caption = "&B\xC3\xBChnenansicht..."},
    {.kind = K::MenuItem, .name = "Takt1", .parent = "DMX1", .caption = "&Takt..."},
    {.kind = K::MenuItem, .name = "MIDI1", .parent = "DMX1", .caption = "&MIDI..."},
    {.kind = K::MenuItem, .name = "Hilfe1", .caption = "&Hilfe"},
    {.kind = K::MenuItem, .name = "Info1", .parent = "Hilfe1", .caption = "In&fo..."},
};

constexpr TimerRow kTimers[] = {
    {"TimerReset", 1000},
    {"TimerSteps", 1000},
    {"TimerScWahl", 1000},
};

constexpr const char* kScenes[] = {
    "SCENE 1",  "SCENE 2",  "SCENE 3",  "SCENE 4",  "SCENE 5",  "SCENE 6",  "SCENE 7",
    "SCENE 8",  "SCENE 9",  "SCENE 10", "SCENE 11", "SCENE 12", "SCENE 13", "SCENE 14",
    "SCENE 15", "SCENE 16", "SCENE 17", "SCENE 18", "SCENE 19", "SCENE 20",
};

constexpr ComboItemsRow kComboItems[] = {
    {"ComboBoxShow", kScenes, 0},
};
// clang-format on

}  // namespace

std::span<const ControlRow> WindowLayout() { return kLayout; }
std::span<const TimerRow> WindowTimers() { return kTimers; }
std::span<const ComboItemsRow> WindowComboItems() { return kComboItems; }

}  // namespace lumiroute
