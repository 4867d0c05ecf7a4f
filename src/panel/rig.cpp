// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/rig.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_read.h"
#include "base/settings.h"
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

LoadedRig LoadRig(std::span<const RigFileEntry> entries) {
    LoadedRig loaded;
    for (const RigFileEntry& e : entries) {
        const auto entry = ParseRigEntry(e.key, e.value);
        if (const RigEntry* taken = std::get_if<RigEntry>(&entry))
            ApplyRigEntry(loaded.settings, *taken);
        else
            loaded.errors.push_back(e.origin + ": " + std::get<std::string>(entry));
    }
    return loaded;
}

namespace {

// A line of the rig file that sets something: where its value lies in the line, and
// what it sets (slot 0 for `follow`).
struct KeyedLine {
    std::size_t begin = 0, end = 0;              // the line in the text, without its line break
    std::size_t value_begin = 0, value_end = 0;  // after the '=', up to a comment or the end
    bool commented = false;
    int slot = 0;
};

std::vector<KeyedLine> KeyedLines(std::string_view text) {
    std::vector<KeyedLine> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        const std::size_t next = end + 1;
        if (end > at && text[end - 1] == '\r') --end;
        const std::string_view line = text.substr(at, end - at);
        const std::size_t hash = line.find('#');
        const std::size_t eq = line.substr(0, hash).find('=');
        if (eq != std::string_view::npos) {
            const std::vector<std::string_view> key = Words(line.substr(0, eq));
            std::optional<int> slot;
            if (key.size() == 1 && key[0] == "follow") slot = 0;
            if (key.size() == 2 && key[0] == "slot") slot = Number(key[1], 2, kSlots);
            if (slot)
                lines.push_back({.begin = at,
                                 .end = end,
                                 .value_begin = at + eq + 1,
                                 .value_end = hash == std::string_view::npos ? end : at + hash,
                                 .commented = hash != std::string_view::npos,
                                 .slot = *slot});
        }
        at = next;
    }
    return lines;
}

// The last line of each key is the one that counts when the file is read.
const KeyedLine* LastLineOf(const std::vector<KeyedLine>& lines, int slot) {
    const KeyedLine* last = nullptr;
    for (const KeyedLine& line : lines)
        if (line.slot == slot) last = &line;
    return last;
}

// The line's value region with `words` in place of its words. The space before a
// comment shrinks or grows so that the comment stays in its column, never closer than
// one space.
std::string WithValue(std::string_view text, const KeyedLine& line, std::string_view words) {
    const std::string_view region = text.substr(line.value_begin, line.value_end - line.value_begin);
    const std::string_view old_words = TrimSetting(region);
    const std::size_t lead_end = old_words.empty() ? region.size() : region.find(old_words);
    std::string lead(region.substr(0, lead_end));
    if (lead.empty() && !words.empty()) lead = " ";
    std::string pad;
    if (line.commented) {
        const long room = static_cast<long>(region.size() - lead_end) - static_cast<long>(words.size());
        pad.assign(static_cast<std::size_t>(std::max(1L, room)), ' ');
    } else if (!old_words.empty()) {
        pad = region.substr(lead_end + old_words.size());
    }
    if (!line.commented && words.empty()) lead.clear();
    return std::string(text.substr(line.begin, line.value_begin - line.begin)) + lead + std::string(words) + pad +
           std::string(text.substr(line.value_end, line.end - line.value_end));
}

// The words with `follows` put first or taken out; the others keep their spacing.
std::string WithFollows(std::string_view words, bool follows) {
    std::string out;
    std::size_t at = 0;
    bool had = false;
    while (at < words.size()) {
        const std::size_t begin = words.find_first_not_of(" \t", at);
        if (begin == std::string_view::npos) break;
        const std::size_t end = std::min(words.find_first_of(" \t", begin), words.size());
        const std::size_t next = std::min(words.find_first_not_of(" \t", end), words.size());
        if (words.substr(begin, end - begin) == "follows")
            had = true;
        else
            out += words.substr(begin, next - begin);
        at = next;
    }
    out = std::string(TrimSetting(out));
    if (follows) return had ? std::string(words) : "follows" + (out.empty() ? "" : " " + out);
    return out;
}

std::string FollowText(bool follow_selected) { return follow_selected ? "selected" : "off"; }

}  // namespace

std::string RewriteRigText(std::string_view old_text, const RigSettings& settings,
                           std::optional<int> only_follows_of_slot) {
    const std::vector<KeyedLine> lines = KeyedLines(old_text);
    // What each line that changes says now, by where it starts in the old text.
    std::vector<std::pair<const KeyedLine*, std::string>> changed;
    std::vector<std::string> added;
    auto value_of = [&](const KeyedLine& line) {
        return std::string(TrimSetting(old_text.substr(line.value_begin, line.value_end - line.value_begin)));
    };
    auto slot_key = [](int slot) { return "slot " + std::to_string(slot); };
    auto write_slot = [&](int slot) {
        const RigSlot& wanted = settings.by_slot.at(slot);
        const KeyedLine* line = LastLineOf(lines, slot);
        if (!line) {
            if (wanted != RigSlot{}) added.push_back(slot_key(slot) + " = " + RigSlotText(wanted));
            return;
        }
        const std::string value = value_of(*line);
        const auto now = ParseRigEntry(slot_key(slot), value);
        if (only_follows_of_slot) {
            const RigEntry* entry = std::get_if<RigEntry>(&now);
            if (!entry || entry->setup.follows != wanted.follows)
                changed.emplace_back(line, WithFollows(value, wanted.follows));
            return;
        }
        const RigEntry* entry = std::get_if<RigEntry>(&now);
        if (!entry || entry->setup != wanted) changed.emplace_back(line, RigSlotText(wanted));
    };
    if (only_follows_of_slot) {
        write_slot(*only_follows_of_slot);
    } else {
        if (const KeyedLine* line = LastLineOf(lines, 0)) {
            const auto now = ParseRigEntry("follow", value_of(*line));
            const RigEntry* entry = std::get_if<RigEntry>(&now);
            if (!entry || entry->follow_selected != settings.follow_selected)
                changed.emplace_back(line, FollowText(settings.follow_selected));
        } else if (settings.follow_selected) {
            added.push_back("follow = " + FollowText(true));
        }
        for (int k = 2; k <= kSlots; ++k) write_slot(k);
    }
    std::sort(changed.begin(), changed.end(),
              [](const auto& a, const auto& b) { return a.first->begin < b.first->begin; });
    std::string text;
    std::size_t at = 0;
    for (const auto& [line, words] : changed) {
        text += old_text.substr(at, line->begin - at);
        text += WithValue(old_text, *line, words);
        at = line->end;
    }
    text += old_text.substr(at);
    if (!added.empty()) {
        const std::string_view newline = old_text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
        if (!text.empty() && text.back() != '\n') text += newline;
        for (const std::string& line : added) (text += line) += newline;
    }
    return text;
}

std::string SaveRigFile(const std::filesystem::path& path, const RigSettings& settings,
                        std::optional<int> only_follows_of_slot) {
    // Far more than any rig file holds; a longer one is not ours to rewrite.
    constexpr std::size_t kMaxRigFile = std::size_t{64} * 1024;
    std::string old(kMaxRigFile + 1, '\0');
    const FileRead read = ReadRegularFile(path, std::as_writable_bytes(std::span<char>(old)));
    auto reason = [&](int err) { return path.string() + ": " + std::generic_category().message(err); };
    if (read.not_regular) return path.string() + ": not a regular file";
    if (read.error != 0 && read.error != ENOENT) return reason(read.error);
    if (read.size > kMaxRigFile) return path.string() + ": longer than a rig file can be";
    old.resize(read.error == 0 ? read.size : 0);
    if (read.error == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    const std::string text = RewriteRigText(old, settings, only_follows_of_slot);
    const auto bytes = std::as_bytes(std::span<const char>(text));
    const FileWrite write = WriteFileAtomically(
        path.string(),
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (write.not_regular) return path.string() + ": not a regular file";
    return write.error == 0 ? std::string() : reason(write.error);
}

RigSettings FanRig(const RigSettings& settings) {
    RigSettings fanned = settings;
    bool inverted = true;  // slot 1 stands upright, so its first follower turns
    bool already = true;
    for (int k = 2; k <= kSlots; ++k) {
        RigSlot& slot = fanned.by_slot[k];
        if (!slot.follows) continue;
        already = already && slot.mounting.invert_pan == inverted;
        slot.mounting.invert_pan = inverted;
        inverted = !inverted;
    }
    if (already)
        for (int k = 2; k <= kSlots; ++k)
            if (fanned.by_slot[k].follows) fanned.by_slot[k].mounting.invert_pan = false;
    return fanned;
}

RigForm RigFormOf(const RigSettings& settings, const std::array<long long, kSlots>& addresses) {
    RigForm form{.follow_selected = settings.follow_selected, .rows = {}};
    for (int k = 1; k <= kSlots; ++k) {
        const RigSlot& slot = settings.by_slot[k];
        form.rows[k - 1] = {.slot = k,
                            .address = addresses[k - 1],
                            .follows = k >= 2 && slot.follows,
                            .mounting = k >= 2 ? slot.mounting : Mounting{}};
    }
    return form;
}

RigSettings RigSettingsOf(const RigForm& form) {
    RigSettings settings;
    settings.follow_selected = form.follow_selected;
    for (const RigRow& row : form.rows)
        if (row.Editable()) settings.by_slot.at(row.slot) = {.follows = row.follows, .mounting = row.mounting};
    return settings;
}

RigForm FanForm(const RigForm& form) {
    std::array<long long, kSlots> addresses{};
    for (const RigRow& row : form.rows) addresses.at(row.slot - 1) = row.address;
    return RigFormOf(FanRig(RigSettingsOf(form)), addresses);
}

std::array<long long, kSlots> AddressFieldValues(const MainWindow& w) {
    std::array<long long, kSlots> values{};
    for (int k = 1; k <= kSlots; ++k) values[k - 1] = w.Get<SpinEdit>("AdrSc" + std::to_string(k)).Value();
    return values;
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

std::string RigToggleName(int slot) { return "SpeedButton" + std::to_string(kFirstToggle + slot - 1); }

RigControls RigControls::Of(const MainWindow& w) {
    RigControls c;
    for (int k = 1; k <= kSlots; ++k) c.toggles[k - 1] = &w.Get<SpeedButton>(RigToggleName(k));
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
