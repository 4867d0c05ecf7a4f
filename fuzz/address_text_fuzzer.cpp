// SPDX-License-Identifier: GPL-3.0-or-later
// The text of the scanner address fields, straight through their spin edits and the
// slots' handlers with the window's own fields, the live output and the event entry,
// without the rest of the program, so that a run tries thousands of inputs a second.
//
// The first byte chooses the story:
//  - even: typed and pasted texts, the arrows, leaving a field and the scanner group
//    locked and unlocked (as playback does), each one event. After every event each
//    field reads as the number its text holds, the wire carries what DmxBuffer holds,
//    and the driven scanner's eight values stand together in the buffer with nothing
//    else; once every field has been left, each lies within its limits and the slots
//    stand in order, 8 channels apart, as their labels say.
//  - odd: one spin edit with limits from the input and any text at all set on it: its
//    value is the number the text holds, its arrows and leaving keep it within its
//    limits, and its handler runs exactly when the text changes.

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "controls/controls.h"
#include "fuzz_support.h"
#include "panel/live_output.h"
#include "panel/main_window.h"
#include "panel/mode_flags.h"
#include "panel/scanner.h"
#include "panel/slot_addressing.h"
#include "recording_dmx.h"
#include "scripted_host.h"
#include "shell/event_entry.h"

namespace lumiroute::fuzzing {
namespace {

// The number a text holds: an optional sign and decimal digits, within 32 bits.
std::optional<long long> NumberIn(const std::string& text) {
    std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > -static_cast<long long>(INT32_MIN)) return std::nullopt;
    }
    if (text[0] == '-') value = -value;
    if (value > INT32_MAX) return std::nullopt;
    return value;
}

void CheckValue(const SpinEdit& field) {
    const std::optional<long long> number = NumberIn(field.Text());
    const long long expected = number ? *number : field.MinValue;
    if (field.Value() != expected)
        Fault(field.Name() + " reads \"" + field.Text() + "\" as " + std::to_string(field.Value()) + ", not " +
              std::to_string(expected));
}

// A field's value after a step by code: within its limits, as its decimal text.
void CheckLimited(const SpinEdit& field, const char* after) {
    const long long v = field.Value();
    if (v < field.MinValue || v > field.MaxValue || field.Text() != std::to_string(v))
        Fault(field.Name() + " holds \"" + field.Text() + "\" after " + after + ", limits " +
              std::to_string(field.MinValue) + ".." + std::to_string(field.MaxValue));
}

// ---- the eight address fields of the window ----

// The window, made once: making one costs more than a whole input's events. Each input
// finds the scanner group as the window creates it.
struct Window {
    MainWindow w;
    Control& group = w.Get<Control>("GroupBox1");
    std::array<int, kSlots> values{};
    std::array<std::string, kSlots> colours, captions;

    Window() {
        for (int k = 1; k <= kSlots; ++k) {
            values[k - 1] = static_cast<int>(w.AdrSc(k).Value());
            colours[k - 1] = w.AdrSc(k).TextColor();
            captions[k - 1] = w.LabelVBAdr(k).Caption();
        }
    }

    MainWindow& AsCreated() {
        group.SetEnabled(true);
        for (int k = 1; k <= kSlots; ++k) {
            SpinEdit& field = w.AdrSc(k);
            field.OnChange = nullptr;
            field.Init(field.MinValue, field.MaxValue, values[k - 1]);
            field.SetTextColor(colours[k - 1]);
            w.LabelVBAdr(k).SetCaption(captions[k - 1]);
        }
        return w;
    }
};

struct Slots {
    MainWindow& w;
    testing::RecordingDmx dmx;
    testing::ScriptedHost host;
    EventEntry entry{host, dmx};
    ModeFlagSet flags;
    LiveOutput out{dmx, LiveOutputControls::Of(w), flags};
    SlotAddressing addressing{AddressControls::Of(w), out, host};
    // What the interface's calls have left on each channel.
    std::array<int, kDmxChannels + 1> wire{};
    // Where the scanner's values were last put, and whether slot 1 has since stood
    // where they could not go.
    long long driven = 0;
    bool stood_beyond = false;

    explicit Slots(MainWindow& window) : w(window) {
        addressing.ReadStartAddresses();
        addressing.Bind();
        // Values that tell the scanner's channels from the empty ones around them.
        out.LiveValues = {128, 128, 232, 7, 9, 245, 124, 76};
        driven = out.StartAdr(1);
        for (int k = 0; k < kChannelsPerScanner; ++k) out.Buffer(driven + k) = out.LiveValues[k];
        Event([this] { out.SendFrame(); });
    }

    SpinEdit& Field(int k) { return w.AdrSc(k); }

    void Event(const std::function<void()>& event) {
        entry.Run(event);
        for (const auto& call : dmx.calls) {
            if (call.op != testing::RecordingDmx::Op::Set) continue;
            if (call.a < 1 || call.a > kDmxChannels || call.b < 0 || call.b > 255)
                Fault("DmxSetChannel(" + std::to_string(call.a) + ", " + std::to_string(call.b) + ")");
            wire[call.a] = call.b;
        }
        dmx.Clear();
        host.log.clear();
        Check();
    }

    void Check() {
        for (int k = 1; k <= kSlots; ++k) CheckValue(Field(k));
        // Where slot 1 can take the scanner, its values go; a start beyond the universe
        // leaves them where they were.
        const long long start = out.StartAdr(1);
        if (start >= 1 && start + kChannelsPerScanner - 1 <= kDmxChannels)
            driven = start;
        else
            stood_beyond = true;
        const auto& buffer = out.DmxBuffer();
        for (int c = 1; c <= kDmxChannels; ++c) {
            if (wire[c] != buffer[c])
                Fault("channel " + std::to_string(c) + ": wire " + std::to_string(wire[c]) + ", DmxBuffer " +
                      std::to_string(buffer[c]));
            const long long k = c - driven;
            if (k >= 0 && k < kChannelsPerScanner) {
                if (buffer[c] != out.LiveValues[static_cast<int>(k)])
                    Fault("channel " + std::to_string(c) + " of the scanner at " + std::to_string(driven) + " holds " +
                          std::to_string(buffer[c]));
            } else if (buffer[c] != 0 && (k < 0 || !stood_beyond)) {
                // Below the scanner nothing is driven, nor where a move took it from. Only
                // a move back from beyond the universe darkens from where slot 1 stood
                // rather than from where the scanner was: that copy stays above it.
                Fault("channel " + std::to_string(c) + " holds " + std::to_string(buffer[c]) + " with the scanner at " +
                      std::to_string(driven));
            }
        }
    }

    void CheckInOrder() {
        for (int k = 1; k <= kSlots; ++k) {
            SpinEdit& field = Field(k);
            const std::string at = "slot " + std::to_string(k) + ": ";
            CheckLimited(field, "leaving every field");
            if (out.StartAdr(k) != field.Value()) Fault(at + "start address apart from the field");
            if (out.EndAdr(k) != out.StartAdr(k) + kChannelsPerScanner - 1) Fault(at + "end not 7 above the start");
            const std::string label = std::to_string(out.StartAdr(k)) + " - " + std::to_string(out.EndAdr(k));
            if (w.Get<Control>("LabelVBAdr" + std::to_string(k)).Caption() != label)
                Fault(at + "label apart from the start address");
            if (k > 1 && out.StartAdr(k) < out.StartAdr(k - 1) + kChannelsPerScanner)
                Fault(at + "less than 8 channels above the slot below");
        }
    }
};

enum class Edit { PasteOver, PasteAtEnd, TypeOver, TypeAtEnd, Backspace, Up, Down, Leave, Lock, kCount };

void SlotStory(const std::uint8_t* data, std::size_t size) {
    static const auto window = std::make_unique<Window>();
    const auto slots = std::make_unique<Slots>(window->AsCreated());
    Slots& s = *slots;
    Control& group = window->group;
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t command = data[i++];
        SpinEdit& field = s.Field(1 + command % kSlots);
        const auto edit = static_cast<Edit>(command / kSlots % static_cast<int>(Edit::kCount));
        std::string text;
        if (edit <= Edit::TypeAtEnd) {
            while (i < size && data[i] != '\n') text += static_cast<char>(data[i++]);
            ++i;
        }
        // A locked field takes no input; leaving it is the platform's, and does nothing.
        if (edit != Edit::Lock && edit != Edit::Leave && !field.EffectivelyEnabled()) continue;
        const auto change = [&](const std::string& to) {
            if (SpinEdit::AcceptsText(to)) s.Event([&] { field.SetText(to); });
        };
        switch (edit) {
            case Edit::PasteOver: change(text); break;
            case Edit::PasteAtEnd: change(field.Text() + text); break;
            case Edit::TypeOver:
            case Edit::TypeAtEnd:
                // Each key is an edit of its own; the first one typed over a selected text
                // replaces it.
                for (std::size_t k = 0; k < text.size(); ++k)
                    change((k == 0 && edit == Edit::TypeOver ? "" : field.Text()) + text[k]);
                break;
            case Edit::Backspace:
                if (!field.Text().empty()) change(field.Text().substr(0, field.Text().size() - 1));
                break;
            case Edit::Up: s.Event([&] { field.StepUp(); }); break;
            case Edit::Down: s.Event([&] { field.StepDown(); }); break;
            case Edit::Leave:
                s.Event([&] { field.Leave(); });
                if (field.EffectivelyEnabled()) CheckLimited(field, "leaving it");
                break;
            case Edit::Lock: s.Event([&] { group.SetEnabled(!group.Enabled()); }); break;
            case Edit::kCount: break;
        }
    }
    // The operator moves on: the group takes input again and every field is left, from
    // the first to the last.
    s.Event([&] { group.SetEnabled(true); });
    for (int k = 1; k <= kSlots; ++k) s.Event([&] { s.Field(k).Leave(); });
    s.CheckInOrder();
}

// ---- one spin edit with any limits and any text ----

std::int32_t Int32At(const std::uint8_t* data, std::size_t& i, std::size_t size) {
    std::uint32_t value = 0;
    for (int b = 0; b < 4; ++b) value |= std::uint32_t{i < size ? data[i++] : std::uint8_t{0}} << (8 * b);
    std::int32_t out = 0;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

void FieldStory(const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    std::int32_t low = Int32At(data, i, size), high = Int32At(data, i, size);
    if (low > high) std::swap(low, high);
    const int increment = Int32At(data, i, size) % 1000;
    SpinEdit field{"AdrSc1"};
    field.Init(low, high, low);
    field.Increment = increment;
    int changes = 0;
    field.OnChange = [&] { ++changes; };
    while (i < size) {
        const std::uint8_t command = data[i++];
        const std::string before = field.Text();
        const int changes_before = changes;
        switch (command % 4) {
            case 0: {
                std::string text;
                while (i < size && data[i] != '\n') text += static_cast<char>(data[i++]);
                ++i;
                field.SetText(text);
                break;
            }
            case 1: field.StepUp(); break;
            case 2: field.StepDown(); break;
            default: field.Leave(); break;
        }
        CheckValue(field);
        if (command % 4 != 0) CheckLimited(field, command % 4 == 3 ? "leaving it" : "an arrow");
        if (changes - changes_before != (field.Text() != before ? 1 : 0))
            Fault("the handler ran " + std::to_string(changes - changes_before) + " times as \"" + before +
                  "\" became \"" + field.Text() + "\"");
    }
}

}  // namespace
}  // namespace lumiroute::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumiroute::fuzzing;
    if (size == 0) return 0;
    Guarded([&] {
        if (data[0] % 2 == 0)
            SlotStory(data + 1, size - 1);
        else
            FieldStory(data + 1, size - 1);
    });
    return 0;
}
