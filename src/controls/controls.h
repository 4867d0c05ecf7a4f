#pragma once

// Toolkit-free models of the window's controls. They carry the exact rules that the
// handlers rely on (radio groups, scroll bars that raise their change handler when
// code moves them, spin edits whose value is their text, timers), so that every
// behaviour can be driven without a display. The Qt layer draws each model and
// listens to `observer` to mirror changes of its visible state.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumiroute {

enum class ControlKind {
    Window,
    GroupBox,
    Panel,
    Label,
    StaticText,
    SpeedButton,
    ScrollBar,
    SpinEdit,
    ComboBox,
    Image,
    Shape,
    MenuItem,
};

enum class Align { Left, Center, Right };
enum class ScrollKind { Horizontal, Vertical };

// Cursor numbers: 0 the default arrow; negative numbers the toolkit's stock pointers;
// positive numbers entries of the screen's custom cursor table (1 = "Beam").
inline constexpr int crDefault = 0;
inline constexpr int crHandPoint = -21;
inline constexpr int crNoDrop = -13;
inline constexpr int crBeam = 1;

struct Font {
    int height = 11;  // character height in pixels
    bool bold = false;
    std::string family = "Arial";
    std::string color = "clWindowText";
};

class Control {
public:
    Control(std::string name, ControlKind kind) : name_(std::move(name)), kind_(kind) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    ControlKind Kind() const { return kind_; }

    // Layout: Left, Top relative to the parent's client area; sizes width x height.
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width = 0, Height = 0;
    int Tag = 0;
    const std::string& Hint() const { return hint_; }
    bool ShowHint = false;
    int Cursor = crDefault;
    Font font;
    std::string Color;  // background; empty means the parent's
    Align Alignment = Align::Left;
    bool WordWrap = false;
    std::string Frame;  // static text: "sunken" or "soft"

    Control* Parent() const { return parent_; }
    const std::vector<Control*>& Children() const { return children_; }
    void AddChild(Control& child);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // A control takes input only when it and every container around it are enabled.
    bool EffectivelyEnabled() const;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    void SetHint(const std::string& hint);
    void SetPosition(int left, int top);

    // Raised after each change of visible state; the Qt layer mirrors the model here.
    std::function<void(Control&)> observer;

protected:
    void Changed();

private:
    std::string name_;
    ControlKind kind_;
    Control* parent_ = nullptr;
    std::vector<Control*> children_;
    bool enabled_ = true;
    std::string caption_;
    std::string hint_;
    int left_ = 0, top_ = 0;
};

class SpeedButton;

// Buttons that share a GroupIndex inside one container.
struct RadioGroup {
    std::vector<SpeedButton*> members;
};

class SpeedButton : public Control {
public:
    explicit SpeedButton(std::string name) : Control(std::move(name), ControlKind::SpeedButton) {}

    int GroupIndex = 0;
    bool AllowAllUp = false;
    std::string Glyph;  // picture name, drawn by the Qt layer

    bool Down() const { return down_; }
    // From code: pressing releases the others of the group and fires no click;
    // releasing the pressed button of a group without AllowAllUp has no effect.
    void SetDown(bool down);
    // A completed click by the user (press and release over the button).
    void Click();

    void JoinGroup(std::shared_ptr<RadioGroup> group);
    const std::shared_ptr<RadioGroup>& Group() const { return group_; }

    std::function<void()> OnClick;

private:
    void ReleaseOthers();
    bool down_ = false;
    std::shared_ptr<RadioGroup> group_;
};

class ScrollBar : public Control {
public:
    explicit ScrollBar(std::string name) : Control(std::move(name), ControlKind::ScrollBar) {}

    ScrollKind Orientation = ScrollKind::Horizontal;
    int SmallChange = 1;
    int LargeChange = 1;

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    // Clamps into Min..Max; raises OnChange (nested, at once) only when the value changes.
    void SetPosition(int position);
    // Creation-time range; raises nothing.
    void Init(int min, int max, int position);

    // User input, each ending in SetPosition.
    void LineUp() { SetPosition(position_ - SmallChange); }
    void LineDown() { SetPosition(position_ + SmallChange); }
    void PageUp() { SetPosition(position_ - LargeChange); }
    void PageDown() { SetPosition(position_ + LargeChange); }
    void Home() { SetPosition(min_); }
    void End() { SetPosition(max_); }

    std::function<void()> OnChange;

private:
    int min_ = 0, max_ = 100, position_ = 0;
};

class SpinEdit : public Control {
public:
    explicit SpinEdit(std::string name) : Control(std::move(name), ControlKind::SpinEdit) {}

    int MinValue = 0;
    int MaxValue = 100;
    int Increment = 1;

    const std::string& Text() const { return text_; }
    // The number the text holds, unlimited; MinValue when the text is no number.
    long long Value() const;
    // From code: limits to MinValue..MaxValue and writes the decimal text.
    void SetValue(long long value);
    // Every change of the text runs OnChange at once.
    void SetText(const std::string& text);
    const std::string& TextColor() const { return text_color_; }
    void SetTextColor(const std::string& color);
    // The arrows: one Increment up or down from the current value.
    void StepUp() { SetValue(Value() + Increment); }
    void StepDown() { SetValue(Value() - Increment); }
    // Leaving the field limits the value (which runs OnChange if the text changes).
    void Leave() { SetValue(Value()); }
    // Creation-time text; raises nothing.
    void Init(int min, int max, int value);

    // What the operator may type into the field, as the platform's spin edit takes it:
    // digits and signs only. Editing keys insert nothing and always pass. The text can
    // still end up as no number ("", "-"), which reads as MinValue.
    static bool AcceptsTyped(char32_t c) { return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-'; }
    // Whether an edit by the operator (a key, a paste, a drop) may leave `text` in the
    // field (UTF-8); one refused character refuses the whole edit.
    static bool AcceptsText(std::string_view text);

    std::function<void()> OnChange;

private:
    std::string text_;
    std::string text_color_ = "clWindowText";
};

class ComboBox : public Control {
public:
    explicit ComboBox(std::string name) : Control(std::move(name), ControlKind::ComboBox) {}
    std::vector<std::string> Items;
    int ItemIndex() const { return item_index_; }
    void SetItemIndex(int index);
    // The user picks an entry from the list.
    void Select(int index);
    std::function<void()> OnSelect;

private:
    int item_index_ = -1;
};

enum class MouseButton { Left, Right, Middle };

class ImagePad : public Control {
public:
    explicit ImagePad(std::string name) : Control(std::move(name), ControlKind::Image) {}
    std::string Picture;

    // What the mouse does, in the pad's own pixels, as the platform reports it. The pad
    // keeps the mouse only while the left button is held: then moves and the release
    // reach the handlers wherever the pointer is; with another button, only over the pad.
    void MouseDown(MouseButton button, int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(MouseButton button, int x, int y);
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }

    std::function<void(MouseButton, int x, int y)> OnMouseDown;
    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(MouseButton, int x, int y)> OnMouseUp;

private:
    bool holding_left_ = false;
};

class Shape : public Control {
public:
    explicit Shape(std::string name) : Control(std::move(name), ControlKind::Shape) {}
    std::string Brush = "clActiveBorder";
};

class MenuItem : public Control {
public:
    explicit MenuItem(std::string name) : Control(std::move(name), ControlKind::MenuItem) {}
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool IsSeparator() const { return Caption() == "-"; }
    // A click runs the handler only while the item and its menus are enabled.
    void Click();
    std::function<void()> OnClick;

private:
    bool checked_ = false;
};

// Not drawn; a timer only keeps its name, state and interval.
class Timer {
public:
    explicit Timer(std::string name) : name_(std::move(name)) {}
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    const std::string& Name() const { return name_; }
    bool Enabled() const { return enabled_; }
    int Interval() const { return interval_; }
    // Each change reaches the timer scheduler through `observer`; the scheduler
    // decides when the next interval ends.
    void SetEnabled(bool enabled);
    void SetInterval(int ms);
    // One elapsed interval: runs OnTimer while enabled.
    void Tick();

    std::function<void()> OnTimer;
    std::function<void(Timer&)> observer;

private:
    std::string name_;
    bool enabled_ = false;
    int interval_ = 1000;
};

}  // namespace lumiroute
