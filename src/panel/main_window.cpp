// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/main_window.h"

#include <stdexcept>

namespace lumiroute {

namespace {

std::unique_ptr<Control> MakeControl(const ControlRow& row) {
    switch (row.kind) {
        case ControlKind::SpeedButton: {
            auto b = std::make_unique<SpeedButton>(row.name);
            b->GroupIndex = row.group;
            b->AllowAllUp = row.allow_all_up;
            b->SetGlyph(row.glyph);
            return b;
        }
        case ControlKind::ScrollBar: {
            auto b = std::make_unique<ScrollBar>(row.name);
            b->Init(row.min, row.max, row.position);
            b->SetSmallChange(row.small_change);
            b->SetLargeChange(row.large_change);
            b->SetOrientation(row.vertical ? ScrollKind::Vertical : ScrollKind::Horizontal);
            return b;
        }
        case ControlKind::SpinEdit: {
            auto e = std::make_unique<SpinEdit>(row.name);
            e->Init(row.min, row.max, row.position);
            return e;
        }
        case ControlKind::ComboBox: return std::make_unique<ComboBox>(row.name);
        case ControlKind::Image: {
            auto i = std::make_unique<ImagePad>(row.name);
            i->SetPicture(row.glyph);
            return i;
        }
        case ControlKind::Shape: {
            auto s = std::make_unique<Shape>(row.name);
            if (*row.color) s->SetBrush(row.color);
            return s;
        }
        case ControlKind::MenuItem: {
            auto m = std::make_unique<MenuItem>(row.name);
            m->SetChecked(row.checked);
            return m;
        }
        default: return std::make_unique<Control>(row.name, row.kind);
    }
}

}  // namespace

WindowControls::WindowControls() {
    Form1.SetCaption("Lumiroute");
    Form1.SetSize(872, 669);
    Form1.SetColor("clMedGray");
    Form1.SetFont(Font{11, false, "Arial", "clWindowText"});

    int unnamed = 0;
    for (const ControlRow& row : WindowLayout()) {
        std::unique_ptr<Control> c = MakeControl(row);
        c->SetPosition(row.left, row.top);
        c->SetSize(row.width, row.height);
        c->SetCaption(row.caption);
        c->SetTag(row.tag);
        c->SetHint(row.hint);
        c->SetShowHint(row.show_hint);
        c->SetCursor(row.cursor);
        c->SetColor(row.color);
        c->SetAlignment(row.align);
        c->SetWordWrap(row.word_wrap);
        c->SetFrame(row.frame);
        c->SetEnabled(row.enabled);

        Control* parent = &Form1;
        if (*row.parent) parent = FindOrThrow(row.parent);
        // Like the platform's controls, a child takes its container's whole font, a
        // group box's bold too; a row changes only what it names.
        Font font = parent->font();
        if (row.font_height > 0) font.height = row.font_height;
        if (row.bold >= 0) font.bold = row.bold == 1;
        if (*row.font_color) font.color = row.font_color;
        if (*row.font_family) font.family = row.font_family;
        c->SetFont(font);
        parent->AddChild(*c);

        if (auto* b = dynamic_cast<SpeedButton*>(c.get()); b && b->GroupIndex != 0) {
            // One radio group per GroupIndex inside one container.
            std::shared_ptr<RadioGroup> group;
            for (Control* sibling : parent->Children())
                if (auto* sb = dynamic_cast<SpeedButton*>(sibling);
                    sb && sb != b && sb->GroupIndex == b->GroupIndex && sb->Group())
                    group = sb->Group();
            b->JoinGroup(group ? group : std::make_shared<RadioGroup>());
            if (row.down) b->SetDown(true);
        }
        if (row.kind == ControlKind::MenuItem && parent == &Form1) menus_.push_back(static_cast<MenuItem*>(c.get()));

        std::string key = *row.name ? row.name : "<unnamed" + std::to_string(++unnamed) + ">";
        by_name_[key] = c.get();
        controls_.push_back(std::move(c));
    }
    for (const ComboItemsRow& row : WindowComboItems()) {
        auto& combo = Get<ComboBox>(row.name);
        combo.SetItems({row.items.begin(), row.items.end()});
        combo.SetItemIndex(row.item_index);
    }
    for (const TimerRow& row : WindowTimers()) {
        auto t = std::make_unique<Timer>(row.name);
        t->SetInterval(row.interval);
        timers_.push_back(std::move(t));
    }
}

MainWindow::MainWindow()
    : OpenDialog1{"Show", "Shows|*.lrt|Alle Dateien|*.*", "lrt", "C:", true, true, true},
      SaveDialog1{"Show", "Shows|*.lrt|AlleDateien|*.*", "lrt", "C:", true, false, true},
      LabelPan(Get<Control>("LabelPan")),
      LabelTilt(Get<Control>("LabelTilt")),
      LabelSpeed(Get<Control>("LabelSpeed")),
      LabelGobo(Get<Control>("LabelGobo")),
      Label14(Get<Control>("Label14")),
      Label34(Get<Control>("Label34")),
      LabelGoboRot(Get<Control>("LabelGoboRot")),
      Label35(Get<Control>("Label35")),
      Label47(Get<Control>("Label47")),
      ShutOpenBut(Get<SpeedButton>("ShutOpenBut")),
      ShutCloseBut(Get<SpeedButton>("ShutCloseBut")),
      StrobeBut(Get<SpeedButton>("StrobeBut")),
      Gobo1But(Get<SpeedButton>("Gobo1But")),
      VFarbe1(Get<SpeedButton>("VFarbe1")),
      RotStopBut(Get<SpeedButton>("RotStopBut")),
      EffOpen(Get<SpeedButton>("EffOpen")),
      VeloBar1(Get<ScrollBar>("VeloBar1")),
      Beam1(Get<Shape>("Beam1")),
      Image1(Get<ImagePad>("Image1")),
      Start1(Get<MenuItem>("Start1")),
      Stop1(Get<MenuItem>("Stop1")),
      Druckerportauswhlen1(Get<MenuItem>("Druckerportauswhlen1")),
      LPT1(Get<MenuItem>("LPT1")),
      LPT2(Get<MenuItem>("LPT2")),
      LPT3(Get<MenuItem>("LPT3")),
      Beenden1(Get<MenuItem>("Beenden1")),
      TimerReset(*FindTimer("TimerReset")),
      TimerSteps(*FindTimer("TimerSteps")) {
    for (int k = 1; k <= 8; ++k) {
        adr_sc_.push_back(&Get<SpinEdit>("AdrSc" + std::to_string(k)));
        label_vb_adr_.push_back(&Get<Control>("LabelVBAdr" + std::to_string(k)));
    }
}

Control* WindowControls::Find(const std::string& name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

Control* WindowControls::FindOrThrow(const std::string& name) const {
    Control* c = Find(name);
    if (!c) throw std::logic_error("no control named " + name);
    return c;
}

Timer* WindowControls::FindTimer(const std::string& name) const {
    for (const auto& t : timers_)
        if (t->Name() == name) return t.get();
    throw std::logic_error("no timer named " + name);
}

}  // namespace lumiroute
