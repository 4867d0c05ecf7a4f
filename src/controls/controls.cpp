// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/controls.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace lumiroute {

void Control::AddChild(Control& child) {
    child.parent_ = this;
    children_.push_back(&child);
}

void Control::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Changed();
}

bool Control::EffectivelyEnabled() const {
    for (const Control* c = this; c != nullptr; c = c->parent_)
        if (!c->enabled_) return false;
    return true;
}

void Control::SetCaption(const std::string& caption) {
    if (caption_ == caption) return;
    caption_ = caption;
    Changed();
}

void Control::SetPosition(int left, int top) {
    if (left_ == left && top_ == top) return;
    left_ = left;
    top_ = top;
    Changed();
}

void Control::SetSize(int width, int height) {
    if (width_ == width && height_ == height) return;
    width_ = width;
    height_ = height;
    Changed();
}

void Control::SetTag(int tag) { Update(tag_, tag); }
void Control::SetHint(const std::string& hint) { Update(hint_, hint); }
void Control::SetShowHint(bool show) { Update(show_hint_, show); }
void Control::SetCursor(int cursor) { Update(cursor_, cursor); }
void Control::SetFont(const Font& font) { Update(font_, font); }
void Control::SetColor(const std::string& color) { Update(color_, color); }
void Control::SetAlignment(Align alignment) { Update(alignment_, alignment); }
void Control::SetWordWrap(bool wrap) { Update(word_wrap_, wrap); }
void Control::SetFrame(const std::string& frame) { Update(frame_, frame); }

void Control::Changed() {
    if (observer) observer(*this);
    for (auto& [key, watcher] : watchers_) watcher(*this);
}

int Control::AddWatcher(std::function<void(Control&)> watcher) {
    watchers_.emplace_back(++next_watcher_, std::move(watcher));
    return next_watcher_;
}

void Control::RemoveWatcher(int key) {
    std::erase_if(watchers_, [key](const auto& w) { return w.first == key; });
}

// ---- speed button ----

void SpeedButton::JoinGroup(std::shared_ptr<RadioGroup> group) {
    group_ = std::move(group);
    group_->members.push_back(this);
}

void SpeedButton::ReleaseOthers() {
    if (!group_) return;
    for (SpeedButton* other : group_->members) {
        if (other != this && other->down_) {
            other->down_ = false;
            other->Changed();
        }
    }
}

void SpeedButton::SetDown(bool down) {
    if (GroupIndex == 0) return;  // a momentary button never stays pressed
    if (down) {
        ReleaseOthers();
        if (!down_) {
            down_ = true;
            Changed();
        }
    } else if (down_ && AllowAllUp) {
        down_ = false;
        Changed();
    }
}

void SpeedButton::Click() {
    if (!EffectivelyEnabled()) return;
    if (GroupIndex != 0) {
        if (down_ && AllowAllUp) {
            down_ = false;
            Changed();
        } else {
            SetDown(true);
        }
    }
    if (OnClick) OnClick();
}

// ---- scroll bar ----

void ScrollBar::Init(int min, int max, int position) {
    min_ = min;
    max_ = max;
    position_ = std::clamp(position, min, max);
    Changed();
}

void ScrollBar::SetPosition(int position) {
    position = std::clamp(position, min_, max_);
    if (position == position_) return;
    position_ = position;
    Changed();
    if (OnChange) OnChange();
}

// ---- spin edit ----

void SpinEdit::Init(int min, int max, int value) {
    MinValue = min;
    MaxValue = max;
    text_ = std::to_string(value);
    Changed();
}

long long SpinEdit::Value() const {
    // Only an optional sign and decimal digits count as a number; anything else
    // (empty, "-", stray characters) reads as MinValue.
    const std::string& t = text_;
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (i == t.size()) return MinValue;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return MinValue;
    // Leading zeros count for nothing ("0000000000025" is 25); more than 10 digits
    // beyond them cannot fit 32 bits, nor overflow the conversion.
    while (i + 1 < t.size() && t[i] == '0') ++i;
    if (t.size() - i > 10) return MinValue;
    // Like the platform's integer conversion: a number beyond 32 bits is no number.
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (v > INT32_MAX || v < INT32_MIN) return MinValue;
    return v;
}

void SpinEdit::SetValue(long long value) {
    value = std::clamp<long long>(value, MinValue, MaxValue);
    SetText(std::to_string(value));
}

void SpinEdit::SetText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    Changed();
    if (OnChange) OnChange();
}

bool SpinEdit::AcceptsText(std::string_view text) {
    // Every byte of a multi-byte character is above 0x7F, so none of them passes.
    return std::all_of(text.begin(), text.end(), [](char c) { return AcceptsTyped(static_cast<unsigned char>(c)); });
}

void SpinEdit::SetTextColor(const std::string& color) {
    if (text_color_ == color) return;
    text_color_ = color;
    Changed();
}

// ---- combo box ----

void ComboBox::SetItemIndex(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
    if (index == item_index_) return;
    item_index_ = index;
    Changed();
}

void ComboBox::Select(int index) {
    if (!EffectivelyEnabled()) return;
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    SetItemIndex(index);
    if (OnSelect) OnSelect();
}

// ---- image pad ----

void ImagePad::MouseDown(MouseButton button, int x, int y) {
    if (button == MouseButton::Left) holding_left_ = true;
    if (OnMouseDown) OnMouseDown(button, x, y);
}

void ImagePad::MouseMove(int x, int y) {
    if (!holding_left_ && !Contains(x, y)) return;
    if (OnMouseMove) OnMouseMove(x, y);
}

void ImagePad::MouseUp(MouseButton button, int x, int y) {
    if (button == MouseButton::Left) {
        holding_left_ = false;
    } else if (!Contains(x, y)) {
        return;
    }
    if (OnMouseUp) OnMouseUp(button, x, y);
}

// ---- menu item ----

void MenuItem::SetChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    Changed();
}

void MenuItem::Click() {
    if (!EffectivelyEnabled() || IsSeparator()) return;
    if (OnClick) OnClick();
}

// ---- timer ----

void Timer::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (observer) observer(*this);
}

void Timer::SetInterval(int ms) {
    if (interval_ == ms) return;
    interval_ = ms;
    if (observer) observer(*this);
}

void Timer::SetDueAt(std::optional<std::int64_t> ms) {
    if (due_at_ == ms) return;
    due_at_ = ms;
    if (observer) observer(*this);
}

void Timer::Tick() {
    if (enabled_ && interval_ > 0 && OnTimer) OnTimer();
}

}  // namespace lumiroute
