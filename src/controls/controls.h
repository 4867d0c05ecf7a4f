// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Toolkit-free models of the window's controls. They carry the exact rules that the
// handlers rely on (radio groups, scroll bars that raise their change handler when
// code moves them, spin edits whose value is their text, timers), so that every
// behaviour can be driven without a display. The Qt layer draws each model and
// listens to `observer` to mirror changes of its visible state: every field that the
// window shows is set through a setter that tells the observer. The plain fields left
// (GroupIndex, AllowAllUp, MinValue ...) are rules of the model that no widget shows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
    bool operator==(const Font&) const = default;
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
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetPosition(int left, int top);
    void SetSize(int width, int height);

    // The number a handler reads from the control (a button's channel value).
    int Tag() const { return tag_; }
    void SetTag(int tag);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint() const { return show_hint_; }
    void SetShowHint(bool show);
    int Cursor() const { return cursor_; }
    void SetCursor(int cursor);
    const Font& font() const { return font_; }
    void SetFont(const Font& font);
    // Background; empty means the parent's.
    const std::string& Color() const { return color_; }
    void SetColor(const std::string& color);
    Align Alignment() const { return alignment_; }
    void SetAlignment(Align alignment);
    bool WordWrap() const { return word_wrap_; }
    void SetWordWrap(bool wrap);
    // Static text: "sunken" or "soft".
    const std::string& Frame() const { return frame_; }
    void SetFrame(const std::string& frame);

    Control* Parent() const { return parent_; }
    const std::vector<Control*>& Children() const { return children_; }
    void AddChild(Control& child);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // A control takes input only when it and every container around it are enabled.
    bool EffectivelyEnabled() const;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    // Raised after each change of visible state; the Qt layer mirrors the model here.
    std::function<void(Control&)> observer;

    // Further listeners to the same changes, after `observer` (the remote's state feed).
    // AddWatcher returns the key that RemoveWatcher takes.
    int AddWatcher(std::function<void(Control&)> watcher);
    void RemoveWatcher(int key);

protected:
    void Changed();
    // Sets a field of the visible state and tells the observer, when the value differs.
    template <class T, class V>
    void Update(T& field, V&& value) {
        if (field == value) return;
        field = std::forward<V>(value);
        Changed();
    }

private:
    std::string name_;
    ControlKind kind_;
    Control* parent_ = nullptr;
    std::vector<Control*> children_;
    bool enabled_ = true;
    std::string caption_;
    std::string hint_;
    int left_ = 0, top_ = 0;
    int width_ = 0, height_ = 0;
    int tag_ = 0;
    bool show_hint_ = false;
    int cursor_ = crDefault;
    Font font_;
    std::string color_;
    Align alignment_ = Align::Left;
    bool word_wrap_ = false;
    std::string frame_;
    std::vector<std::pair<int, std::function<void(Control&)>>> watchers_;
    int next_watcher_ = 0;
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
    // Picture name, drawn by the Qt layer.
    const std::string& Glyph() const { return glyph_; }
    void SetGlyph(const std::string& glyph) { Update(glyph_, glyph); }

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
    std::string glyph_;
};

class ScrollBar : public Control {
public:
    explicit ScrollBar(std::string name) : Control(std::move(name), ControlKind::ScrollBar) {}

    ScrollKind Orientation() const { return orientation_; }
    void SetOrientation(ScrollKind orientation) { Update(orientation_, orientation); }
    // The steps of the arrows and of a click beside the thumb.
    int SmallChange() const { return small_change_; }
    void SetSmallChange(int step) { Update(small_change_, step); }
    int LargeChange() const { return large_change_; }
    void SetLargeChange(int step) { Update(large_change_, step); }

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    // Clamps into Min..Max; raises OnChange (nested, at once) only when the value changes.
    void SetPosition(int position);
    // Creation-time range: shown, but raises no OnChange.
    void Init(int min, int max, int position);

    // User input, each ending in SetPosition.
    void LineUp() { SetPosition(position_ - small_change_); }
    void LineDown() { SetPosition(position_ + small_change_); }
    void PageUp() { SetPosition(position_ - large_change_); }
    void PageDown() { SetPosition(position_ + large_change_); }
    void Home() { SetPosition(min_); }
    void End() { SetPosition(max_); }

    std::function<void()> OnChange;

private:
    int min_ = 0, max_ = 100, position_ = 0;
    ScrollKind orientation_ = ScrollKind::Horizontal;
    int small_change_ = 1, large_change_ = 1;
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
    // Leaving the field limits the value (which runs OnChange if the text changes). A
    // disabled field takes no input: the platform moving the focus off it as it is
    // disabled (a scene starts, a reset locks the window) leaves a typed text as it is,
    // until the operator leaves the field once it takes input again.
    void Leave() {
        if (EffectivelyEnabled()) SetValue(Value());
    }
    // Creation-time limits and text: shown, but raises no OnChange.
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
    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(std::vector<std::string> items) { Update(items_, std::move(items)); }
    int ItemIndex() const { return item_index_; }
    void SetItemIndex(int index);
    // The user picks an entry from the list.
    void Select(int index);
    std::function<void()> OnSelect;

private:
    std::vector<std::string> items_;
    int item_index_ = -1;
};

enum class MouseButton { Left, Right, Middle };

class ImagePad : public Control {
public:
    explicit ImagePad(std::string name) : Control(std::move(name), ControlKind::Image) {}
    const std::string& Picture() const { return picture_; }
    void SetPicture(const std::string& picture) { Update(picture_, picture); }

    // What the mouse does, in the pad's own pixels, as the platform reports it. The pad
    // keeps the mouse only while the left button is held: then moves and the release
    // reach the handlers wherever the pointer is; with another button, only over the pad.
    void MouseDown(MouseButton button, int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(MouseButton button, int x, int y);
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }

    std::function<void(MouseButton, int x, int y)> OnMouseDown;
    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(MouseButton, int x, int y)> OnMouseUp;

private:
    std::string picture_;
    bool holding_left_ = false;
};

class Shape : public Control {
public:
    explicit Shape(std::string name) : Control(std::move(name), ControlKind::Shape) {}
    const std::string& Brush() const { return brush_; }
    void SetBrush(const std::string& brush) { Update(brush_, brush); }

private:
    std::string brush_ = "clActiveBorder";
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
    // The next tick at an absolute time (ms on the scheduler's scale) rather than an
    // interval from now, for ticks that follow a clock of their own. It aims one tick;
    // the ticks after it keep the interval from it until another time is set. An
    // interval of 0 still means no tick. Nothing (nullopt) leaves it to the interval.
    std::optional<std::int64_t> DueAt() const { return due_at_; }
    void SetDueAt(std::optional<std::int64_t> ms);
    // One elapsed interval: runs OnTimer while enabled.
    void Tick();

    std::function<void()> OnTimer;
    std::function<void(Timer&)> observer;

private:
    std::string name_;
    bool enabled_ = false;
    int interval_ = 1000;
    std::optional<std::int64_t> due_at_;
};

}  // namespace lumiroute
