// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window as models: every control built from the layout table in
// window_layout.cpp, found by name, with typed references to the controls that
// the logic works on.

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/file_dialog.h"

namespace lumiroute {

// One row of the layout table. Fields a kind does not use stay at their defaults.
struct ControlRow {
    ControlKind kind = ControlKind::Label;
    const char* name = "";
    const char* parent = "";  // "" = the window's client area; a menu item's menu
    int left = 0, top = 0, width = 0, height = 0;
    const char* caption = "";
    int tag = 0;
    int group = 0;  // speed buttons: GroupIndex
    bool allow_all_up = false;
    bool down = false;
    bool enabled = true;
    bool checked = false;  // menu items
    const char* hint = "";
    bool show_hint = false;
    int font_height = 0;  // 0 = the parent's
    int bold = -1;        // -1 = the parent's, 0 normal, 1 bold
    const char* font_color = "";
    const char* font_family = "";
    const char* color = "";  // background
    Align align = Align::Left;
    bool word_wrap = false;
    int cursor = crDefault;
    const char* glyph = "";              // picture of a button, image or static text
    int min = 0, max = 0, position = 0;  // scroll bars; spin edits use min/max/position as MinValue/MaxValue/Value
    int small_change = 1, large_change = 1;
    bool vertical = false;
    const char* frame = "";  // static text: "sunken", "soft"
};

std::span<const ControlRow> WindowLayout();

struct TimerRow {
    const char* name;
    int interval;
};
std::span<const TimerRow> WindowTimers();

// A combo box's list at creation; ControlRow has no room for a list of strings.
struct ComboItemsRow {
    const char* name;
    std::span<const char* const> items;
    int item_index;
};
std::span<const ComboItemsRow> WindowComboItems();

// The window's controls and timers as the layout table creates them, found by name.
// Built in its constructor, so that anything derived from it finds them complete.
class WindowControls {
public:
    WindowControls();
    WindowControls(const WindowControls&) = delete;
    WindowControls& operator=(const WindowControls&) = delete;

    // The window itself: its Enabled is the whole window's.
    Control Form1{"Form1", ControlKind::Window};

    Control* Find(const std::string& name) const;
    template <class T>
    T& Get(const std::string& name) const {
        return dynamic_cast<T&>(*FindOrThrow(name));
    }
    const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
    // Top-level menus in order; their items are their children.
    const std::vector<MenuItem*>& Menus() const { return menus_; }

    Timer* FindTimer(const std::string& name) const;
    const std::vector<std::unique_ptr<Timer>>& Timers() const { return timers_; }

private:
    Control* FindOrThrow(const std::string& name) const;
    std::vector<std::unique_ptr<Control>> controls_;
    std::map<std::string, Control*> by_name_;
    std::vector<MenuItem*> menus_;
    std::vector<std::unique_ptr<Timer>> timers_;
};

class MainWindow : public WindowControls {
public:
    MainWindow();

    FileDialogSettings OpenDialog1;
    FileDialogSettings SaveDialog1;

    // Screen cursor table: custom cursor number -> resource name ("Beam").
    std::map<int, std::string> ScreenCursors;

    // Controls the logic works on, resolved once at construction.
    Control &LabelPan, &LabelTilt, &LabelSpeed, &LabelGobo, &Label14, &Label34, &LabelGoboRot, &Label35;
    Control& Label47;
    SpeedButton &ShutOpenBut, &ShutCloseBut, &StrobeBut;
    SpeedButton &Gobo1But, &VFarbe1, &RotStopBut, &EffOpen;
    ScrollBar& VeloBar1;
    Shape& Beam1;
    ImagePad& Image1;
    MenuItem &Start1, &Stop1, &Druckerportauswhlen1, &LPT1, &LPT2, &LPT3, &Beenden1;
    Timer &TimerReset, &TimerSteps;
    SpinEdit& AdrSc(int k) const { return *adr_sc_.at(k - 1); }
    Control& LabelVBAdr(int k) const { return *label_vb_adr_.at(k - 1); }

private:
    std::vector<SpinEdit*> adr_sc_;
    std::vector<Control*> label_vb_adr_;
};

}  // namespace lumiroute
