#include "panel/rig.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "panel/live_output.h"
#include "panel/main_window.h"

namespace lumiroute {

namespace {

constexpr int kFirstToggle = 18;  // SpeedButton18 stands above AdrSc1
constexpr int kMaxStoredSteps = 100;

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t begin = text.find_first_not_of(" \t", at);
        if (begin == std::string_view::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t", begin), text.size());
        words.push_back(text.substr(begin, end - begin));
        at = end;
    }
    return words;
}

// Decimal digits only: no sign, no spaces, no hex.
std::optional<int> Number(std::string_view word, int low, int high) {
    int n = 0;
    const char* end = word.data() + word.size();
    if (word.empty() || word.size() > 3 ||
        !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::from_chars(word.data(), end, n);
    if (n < low || n > high) return std::nullopt;
    return n;
}

std::string Quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

std::variant<RigEntry, std::string> ParseSlotWords(int slot, std::string_view value) {
    RigEntry entry;
    entry.slot = slot;
    const std::vector<std::string_view> words = Words(value);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (word == "follows") {
            entry.setup.follows = true;
        } else if (word == "invert-pan") {
            entry.setup.mounting.invert_pan = true;
        } else if (word == "invert-tilt") {
            entry.setup.mounting.invert_tilt = true;
        } else if (word == "swap") {
            entry.setup.mounting.swap = true;
        } else if (word == "offset") {
            const std::optional<int> n = i + 1 < words.size() ? Number(words[i + 1], 0, kMaxStepOffset) : std::nullopt;
            if (!n) return std::string("offset needs a number of steps 0..99");
            entry.setup.mounting.offset = *n;
            ++i;
        } else {
            return "unknown word " + Quoted(word) + " (follows, invert-pan, invert-tilt, swap, offset N)";
        }
    }
    return entry;
}

}  // namespace

std::variant<RigEntry, std::string> ParseRigEntry(std::string_view key, std::string_view value) {
    const std::vector<std::string_view> key_words = Words(key);
    const std::vector<std::string_view> value_words = Words(value);
    if (key_words.size() == 1 && key_words[0] == "follow") {
        if (value_words.size() == 1 && value_words[0] == "selected")
            return RigEntry{.follow_selected = true, .setup = {}};
        if (value_words.size() == 1 && value_words[0] == "off") return RigEntry{.follow_selected = false, .setup = {}};
        return "follow is 'selected' or 'off', not " + Quoted(value);
    }
    if (key_words.size() == 2 && key_words[0] == "slot") {
        const std::optional<int> slot = Number(key_words[1], 2, kSlots);
        if (!slot) return "slot " + std::string(key_words[1]) + ": only slots 2..8 follow slot 1";
        return ParseSlotWords(*slot, value);
    }
    return "unknown rig key " + Quoted(key) + " (follow, slot N)";
}

void ApplyRigEntry(RigSettings& settings, const RigEntry& entry) {
    if (entry.slot == 0)
        settings.follow_selected = entry.follow_selected;
    else
        settings.by_slot.at(entry.slot) = entry.setup;
}

std::string RigSlotText(const RigSlot& slot) {
    std::vector<std::string> words;
    if (slot.follows) words.emplace_back("follows");
    if (slot.mounting.invert_pan) words.emplace_back("invert-pan");
    if (slot.mounting.invert_tilt) words.emplace_back("invert-tilt");
    if (slot.mounting.swap) words.emplace_back("swap");
    if (slot.mounting.offset != 0) words.push_back("offset " + std::to_string(slot.mounting.offset));
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

ScannerValues Mount(const ScannerValues& values, const Mounting& mounting) {
    ScannerValues mounted = values;
    if (mounting.invert_pan) mounted[0] = static_cast<std::uint8_t>(255 - mounted[0]);
    if (mounting.invert_tilt) mounted[1] = static_cast<std::uint8_t>(255 - mounted[1]);
    if (mounting.swap) std::swap(mounted[0], mounted[1]);
    return mounted;
}

int OffsetStep(int step, int steps, int offset) {
    const int last = std::clamp(steps, 1, kMaxStoredSteps);
    return (step - 1 + offset) % last + 1;
}

RigControls RigControls::Of(const MainWindow& w) {
    RigControls c;
    for (int k = 1; k <= kSlots; ++k)
        c.toggles[k - 1] = &w.Get<SpeedButton>("SpeedButton" + std::to_string(kFirstToggle + k - 1));
    return c;
}

void Rig::Bind() {
    for (int k = 2; k <= kSlots; ++k) ToggleOf(k).OnClick = [this, k] { ToggleClick(k); };
}

void Rig::TellOutput() const {
    std::vector<LiveOutput::Follower> followers;
    if (settings_.follow_selected)
        for (int k = 2; k <= kSlots; ++k)
            if (ToggleOf(k).Down()) followers.push_back({k, settings_.by_slot[k].mounting});
    output_.SetFollowers(std::move(followers));
}

void Rig::SetRig(const RigSettings& settings) {
    std::vector<int> were;
    for (const LiveOutput::Follower& f : output_.Followers()) were.push_back(f.slot);
    settings_ = settings;
    if (settings_.follow_selected)
        for (int k = 2; k <= kSlots; ++k) ToggleOf(k).SetDown(settings_.by_slot[k].follows);
    TellOutput();
    // Before start-up no address is read yet, and start-up's own frame sends the rig.
    if (output_.StartAdr(1) == 0) return;
    for (int k : were)
        if (!output_.Follows(k)) output_.ReleaseSlot(k);
    if (!output_.Followers().empty()) output_.SendFrame();
}

void Rig::ToggleClick(int slot) {
    // The leader's own toggle, and every toggle of a rig that does not follow, stay
    // the plain buttons they always were.
    if (!settings_.follow_selected || slot < 2) return;
    TellOutput();
    const bool follows = output_.Follows(slot);
    if (follows)
        output_.SendFrame();
    else
        output_.ReleaseSlot(slot);
    if (OnToggleChanged) OnToggleChanged(slot, follows);
}

void Rig::Toggle(int slot) {
    SpeedButton& toggle = ToggleOf(slot);
    toggle.SetDown(!toggle.Down());
    ToggleClick(slot);
}

RigSettings Rig::State() const {
    RigSettings state = settings_;
    // Toggles of a rig that does not follow are loose buttons; the file's words stand.
    if (state.follow_selected)
        for (int k = 2; k <= kSlots; ++k) state.by_slot[k].follows = ToggleOf(k).Down();
    return state;
}

}  // namespace lumiroute
