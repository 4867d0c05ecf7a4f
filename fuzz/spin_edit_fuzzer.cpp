// SPDX-License-Identifier: GPL-3.0-or-later
// Typed and pasted texts in the scanner address fields, with the arrows and leaving the
// field, each an event that runs the address handler (and the ones it pushes). The
// field takes what the window's field takes: an edit that would leave a character it
// refuses is refused whole. Once every field has been left, the slots must stand in
// order, 8 channels apart, as their labels and the driven scanner's channels say.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "panel/scanner.h"
#include "program_fixture.h"

namespace lumiroute::fuzzing {
namespace {

using testing::ProgramRig;

enum class Edit { PasteOver, PasteAtEnd, TypeOver, TypeAtEnd, Backspace, Up, Down, Leave };

// An edit the window's field allows; a refused one changes nothing, as there.
void Change(ProgramRig& rig, SpinEdit& field, const std::string& text) {
    if (!SpinEdit::AcceptsText(text)) return;
    rig.User([&] { field.SetText(text); });
    CheckWire(rig.dmx);
}

void CheckSlots(ProgramRig& rig) {
    const LiveOutput& out = rig.program.Output;
    for (int k = 1; k <= kSlots; ++k) {
        const SpinEdit& field = rig.w.Get<SpinEdit>("AdrSc" + std::to_string(k));
        const std::string at = "slot " + std::to_string(k) + ": ";
        if (field.Value() < field.MinValue || field.Value() > field.MaxValue)
            Fault(at + "\"" + field.Text() + "\" beyond its limits after leaving");
        if (out.StartAdr(k) != field.Value()) Fault(at + "start address apart from the field");
        const std::string label = std::to_string(out.StartAdr(k)) + " - " + std::to_string(out.EndAdr(k));
        if (rig.w.Get<Control>("LabelVBAdr" + std::to_string(k)).Caption() != label)
            Fault(at + "label apart from the start address");
        if (k > 1 && out.StartAdr(k) < out.StartAdr(k - 1) + kChannelsPerScanner)
            Fault(at + "less than 8 channels above the slot below");
    }
    // The shutter may stand closed at the output (a blackout) whatever its live value.
    constexpr int kShutter = 5;
    for (int c = 0; c < kChannelsPerScanner; ++c) {
        const int held = out.DmxBuffer()[out.StartAdr(1) + c];
        if (held != out.LiveValues[c] && !(c == kShutter && held == 0))
            Fault("the driven scanner's channel " + std::to_string(c + 1) + " holds " + std::to_string(held) +
                  ", not its live value " + std::to_string(out.LiveValues[c]));
    }
}

void Story(const std::uint8_t* data, std::size_t size) {
    ProgramRig rig;
    rig.StartUp();
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t command = data[i++];
        SpinEdit& field = rig.w.Get<SpinEdit>("AdrSc" + std::to_string(1 + command % kSlots));
        const auto edit = static_cast<Edit>(command / kSlots % 8);
        std::string text;
        if (edit <= Edit::TypeAtEnd) {
            while (i < size && data[i] != '\n') text += static_cast<char>(data[i++]);
            ++i;
        }
        switch (edit) {
            case Edit::PasteOver: Change(rig, field, text); break;
            case Edit::PasteAtEnd: Change(rig, field, field.Text() + text); break;
            case Edit::TypeOver:
            case Edit::TypeAtEnd:
                // Each key is an edit of its own; the first one typed over a selected text
                // replaces it.
                for (std::size_t k = 0; k < text.size(); ++k)
                    Change(rig, field, (k == 0 && edit == Edit::TypeOver ? "" : field.Text()) + text[k]);
                break;
            case Edit::Backspace:
                if (!field.Text().empty()) Change(rig, field, field.Text().substr(0, field.Text().size() - 1));
                break;
            case Edit::Up: rig.User([&] { field.StepUp(); }); break;
            case Edit::Down: rig.User([&] { field.StepDown(); }); break;
            case Edit::Leave: rig.User([&] { field.Leave(); }); break;
        }
        CheckWire(rig.dmx);
        rig.dmx.Clear();
    }
    // The operator moves on: every field is left, from the first to the last.
    for (int k = 1; k <= kSlots; ++k) rig.User([&] { rig.w.Get<SpinEdit>("AdrSc" + std::to_string(k)).Leave(); });
    CheckWire(rig.dmx);
    CheckSlots(rig);
}

}  // namespace
}  // namespace lumiroute::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumiroute::fuzzing::Guarded([&] { lumiroute::fuzzing::Story(data, size); });
    return 0;
}
