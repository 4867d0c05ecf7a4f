// SPDX-License-Identifier: GPL-3.0-or-later
// The recall's decode against the layout: every value of a channel presses the button
// and moves the bar that the layout's Tags and bar ranges point to, so a Tag or a range
// changed in the layout alone shows here.

#include "panel/recall_decode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controls/errors.h"
#include "panel/main_window.h"
#include "panel/mode_flags.h"
#include "program_fixture.h"

namespace lumiroute::testing {
namespace {

const ControlRow& Row(std::string_view name) {
    for (const ControlRow& row : WindowLayout())
        if (row.name == name) return row;
    throw std::out_of_range(std::string(name));
}

// The buttons of one radio group whose picture starts with `glyph`: the group without
// the button that sends a bar's value instead of its Tag.
std::vector<const ControlRow*> Buttons(int group, std::string_view glyph) {
    std::vector<const ControlRow*> rows;
    for (const ControlRow& row : WindowLayout())
        if (row.kind == ControlKind::SpeedButton && row.group == group &&
            std::string_view(row.glyph).starts_with(glyph))
            rows.push_back(&row);
    return rows;
}

// On a wheel each button takes the `width` values of the slot that holds its Tag; the
// last one takes the rest up to 255.
const char* OnWheel(const std::vector<const ControlRow*>& buttons, int width, int v) {
    const ControlRow* best = nullptr;
    for (const ControlRow* b : buttons) {
        const int start = b->tag - b->tag % width;
        if (start <= v && (!best || start > best->tag - best->tag % width)) best = b;
    }
    return best ? best->name : "(none)";
}

// The preset whose Tag lies nearest to v, the lower one on a tie.
const char* Nearest(const std::vector<const ControlRow*>& buttons, int v) {
    const ControlRow* best = nullptr;
    for (const ControlRow* b : buttons)
        if (!best || std::abs(b->tag - v) < std::abs(best->tag - v) ||
            (std::abs(b->tag - v) == std::abs(best->tag - v) && b->tag < best->tag))
            best = b;
    return best->name;
}

// The decoded state of a channel, as text so that a table of 256 values fails readably.
struct Decoded {
    std::string pressed;
    std::string bar;  // the bar that takes the value, and its position
    int position = 0;
    std::uint8_t flags = 0;  // this channel's mode bits

    std::string Text() const {
        return pressed + (bar.empty() ? "" : " " + bar + "=" + std::to_string(position)) +
               " flags=" + std::to_string(flags);
    }
};

Decoded Shows(std::string pressed, std::string bar = "", int position = 0, std::uint8_t flags = 0) {
    return {std::move(pressed), std::move(bar), position, flags};
}

constexpr std::uint8_t kStop = mfRotLeft | mfRotRight;

// What the layout says channel k (2..7) shows for v.
Decoded Expected(int k, int v) {
    switch (k) {
        case 2: {
            const ControlRow& bar = Row("VeloBar1");
            if (v <= bar.max) return Shows("SpeedButNorm", bar.name, v, 0);
            std::vector<const ControlRow*> presets;
            for (const ControlRow* b : Buttons(3, "speed:"))
                if (b->tag > bar.max) presets.push_back(b);
            return Shows(Nearest(presets, v), "", 0, mfSpeedPreset);
        }
        case 3: return Shows(OnWheel(Buttons(4, "gobo:"), 32, v));
        case 4: {
            const ControlRow& bar = Row("BarColorScroll");
            if (v >= bar.min) return Shows("FarbDurchlauf", bar.name, v, mfColorScroll);
            // Eight colours of 16 values: a full colour and its split with the next.
            return Shows(OnWheel(Buttons(1, "colour:"), 8, v));
        }
        case 5: {
            const ControlRow& bar = Row("ShutterBar");
            if (v >= bar.min && v <= bar.max) return Shows("StrobeBut", bar.name, v, mfStrobe);
            for (const ControlRow* b : Buttons(6, "shutter:"))
                if ((v < bar.min) == (b->tag < bar.min)) return Shows(b->name);
            return Shows("(none)");
        }
        case 6: {
            const ControlRow &left = Row("RotLinksBar"), &right = Row("RotRechtsBar");
            if (v <= left.max) return Shows("RotLinksBut", left.name, v, mfRotLeft);
            // The right bar runs against its positions.
            if (v >= right.min) return Shows("RotRechtsBut", right.name, right.min + right.max - v, mfRotRight);
            for (const ControlRow* b : Buttons(5, "rot:"))
                if (b->tag > left.max && b->tag < right.min) return Shows(b->name, "", 0, kStop);
            return Shows("(none)");
        }
        case 7: return Shows(OnWheel(Buttons(7, "effect:"), 51, v));
    }
    return Shows("(none)");
}

class RecallDecodeTest : public ProgramTest {
protected:
    RecallDecodeTest() { StartUp(); }

    void Recall(int k, int v) { RecallChannel({controls, program.Output, program.ModeFlags}, k, std::uint8_t(v)); }

    Decoded Actual(int k, const Decoded& expected) {
        const int group[] = {0, 0, 3, 4, 1, 6, 5, 7};
        const std::uint8_t bits[] = {0, 0, mfSpeedPreset, 0, mfColorScroll, mfStrobe, kStop, 0};
        Decoded d;
        for (const ControlRow& row : WindowLayout())
            if (row.kind == ControlKind::SpeedButton && row.group == group[k] && w.Get<SpeedButton>(row.name).Down())
                d.pressed += (d.pressed.empty() ? "" : "+") + std::string(row.name);
        if (!expected.bar.empty()) {
            d.bar = expected.bar;
            d.position = w.Get<ScrollBar>(d.bar).Position();
        }
        d.flags = program.ModeFlags.Bits() & bits[k];
        return d;
    }

    LivePanelControls controls = LivePanelControls::Of(w);
};

TEST_F(RecallDecodeTest, EveryValueOfAChannelShowsTheControlTheLayoutPointsTo) {
    for (int k = 2; k <= 7; ++k) {
        std::string wrong;
        for (int v = 0; v <= 255; ++v) {
            Recall(k, v);
            const Decoded expected = Expected(k, v);
            const Decoded actual = Actual(k, expected);
            if (actual.Text() != expected.Text())
                wrong += "\n  " + std::to_string(v) + ": " + actual.Text() + ", layout says " + expected.Text();
            if (program.Output.LiveValues[k] != v) wrong += "\n  " + std::to_string(v) + ": not in LiveValues";
        }
        EXPECT_EQ(wrong, "") << "channel " << k;
    }
}

TEST_F(RecallDecodeTest, PanAndTiltPlaceTheMarkerOnThePad) {
    const ControlRow& pad = Row("Image1");
    for (int v : {0, 1, 128, 255}) {
        Recall(0, v);
        Recall(1, 255 - v);
        EXPECT_EQ(w.Beam1.Left(), pad.left + v) << v;
        EXPECT_EQ(w.Beam1.Top(), pad.top + 255 - v) << v;
        EXPECT_EQ(program.Output.LiveValues.Pan, v);
        EXPECT_EQ(program.Output.LiveValues.Tilt, 255 - v);
    }
}

TEST_F(RecallDecodeTest, AChannelBeyondTheScannerIsARangeErrorAndChangesNothing) {
    const LiveValuesRecord before = program.Output.LiveValues;
    for (int k : {-1, 8}) {
        EXPECT_THROW(Recall(k, 7), RangeError) << k;
    }
    for (int k = 0; k < 8; ++k) EXPECT_EQ(program.Output.LiveValues[k], before[k]);
    EXPECT_EQ(dmx.calls.size(), 0u);
}

}  // namespace
}  // namespace lumiroute::testing
