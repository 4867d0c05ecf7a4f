// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/state_feed.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "panel/scanner.h"
#include "remote/vocabulary.h"

namespace lumiroute::remote {

namespace {

// A caption that holds a whole number reports it as one; anything else as its text.
Value CaptionValue(const Control& c) {
    const std::string& text = c.Caption();
    std::int32_t n = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, n);
    if (!text.empty() && ec == std::errc() && at == end) return n;
    return text;
}

std::int32_t Lamp(const SpeedButton& b) { return b.Down() ? 1 : 0; }

std::int32_t Thousandths(double share) { return static_cast<std::int32_t>(std::lround(share * 1000)); }

// stage/N as vocabulary.h gives it, from the spots the frame holds.
std::vector<Value> StageValues(const std::vector<StageSpot>& spots, int slot) {
    const auto it = std::find_if(spots.begin(), spots.end(), [slot](const StageSpot& s) { return s.slot == slot; });
    if (it == spots.end()) return {};
    const SpotLook& look = it->look;
    const bool split = look.half && look.scroll_hz <= 0;
    std::vector<Value> v = {std::int32_t{look.visible ? 1 : 0},
                            Thousandths(look.x),
                            Thousandths(look.y),
                            Thousandths(SpotRadius(look)),
                            std::int32_t{look.colour},
                            std::int32_t{split ? (look.colour + 1) % 8 : look.colour},
                            std::int32_t{look.gobo},
                            static_cast<std::int32_t>(look.effect),
                            static_cast<float>(look.strobe_hz),
                            static_cast<float>(look.scroll_hz)};
    for (const StagePoint& at : SpotBeams(look)) {
        v.emplace_back(Thousandths(at.x));
        v.emplace_back(Thousandths(at.y));
    }
    return v;
}

std::vector<Value> WheelValues() {
    std::vector<Value> v;
    for (const std::uint32_t rgb : kWheelRgb) {
        char text[8];
        (void)std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xffffff));
        v.emplace_back(std::string(text));
    }
    return v;
}

}  // namespace

StateFeed::StateFeed(Program& program) : program_(program) {
    MainWindow& w = program.Window;
    const Rig& rig = program.ScannerRig;
    const LiveOutput& output = program.Output;
    auto named = [&w](const std::string& name) -> Control* {
        return name == w.Form1.Name() ? &w.Form1 : &w.Get<Control>(name);
    };
    auto button = [&w](const std::string& name) { return &w.Get<SpeedButton>(name); };
    auto lamp = [this](const std::string& path, SpeedButton* b) {
        Add(path, [b] { return std::vector<Value>{Lamp(*b)}; }, {b});
    };
    // Whether a command on `path` gets past the disabled and locked checks: any of
    // `controls` and every container around it enabled. Watching the containers is what
    // lets a whole group box, or the window, switch many paths at once.
    auto enabled = [this](const std::string& path, const std::vector<Control*>& controls) {
        std::vector<Control*> sources;
        for (Control* c : controls)
            for (Control* up = c; up != nullptr; up = up->Parent()) sources.push_back(up);
        Add(
            path + std::string(kEnabledSuffix),
            [controls] {
                for (const Control* c : controls)
                    if (c->EffectivelyEnabled()) return std::vector<Value>{true};
                return std::vector<Value>{false};
            },
            sources);
    };
    auto range = [this](const std::string& path, ScrollBar* bar) {
        Add(path + std::string(kRangeSuffix), [bar] { return std::vector<Value>{bar->Min(), bar->Max()}; }, {bar});
    };

    for (const Word& word : Vocabulary()) {
        const std::string& path = word.path;
        switch (word.shape) {
            case WordShape::Button:
            case WordShape::Toggle: {  // a toggle's lamp is its first button's
                SpeedButton* b = button(word.controls[0]);
                lamp(path, b);
                enabled(path, {b});
                break;
            }
            case WordShape::Group: {
                std::vector<SpeedButton*> buttons;
                for (const std::string& name : word.controls) buttons.push_back(button(name));
                const std::vector<Control*> sources(buttons.begin(), buttons.end());
                std::vector<std::string> names = word.names;
                Add(
                    path,
                    [buttons, names] {
                        for (std::size_t k = 0; k < buttons.size(); ++k)
                            if (buttons[k]->Down())
                                return names.empty() ? std::vector<Value>{static_cast<std::int32_t>(k + 1)}
                                                     : std::vector<Value>{names[k]};
                        return names.empty() ? std::vector<Value>{std::int32_t{0}} : std::vector<Value>{std::string()};
                    },
                    sources);
                enabled(path, sources);
                // The same forms, in the same order, as the command takes.
                std::vector<std::string> words = names;
                for (std::size_t k = 1; k <= buttons.size(); ++k) words.push_back(std::to_string(k));
                for (std::size_t k = 0; k < words.size(); ++k) {
                    SpeedButton* b = buttons[k % buttons.size()];
                    const std::string sub = path + "/" + words[k];
                    lamp(sub, b);
                    enabled(sub, {b});
                }
                break;
            }
            case WordShape::Bar: {
                auto* bar = &w.Get<ScrollBar>(word.controls[0]);
                Add(path, [bar] { return std::vector<Value>{bar->Position()}; }, {bar});
                range(path, bar);
                enabled(path, {bar});
                break;
            }
            case WordShape::Pad: {
                Control* pad = named(word.controls[0]);
                Control* beam = named(word.controls[1]);
                const PadAxes axes = word.axes;
                Add(path,
                    [beam, axes] {
                        const std::int32_t pan = beam->Left() - kPadLeft;
                        const std::int32_t tilt = beam->Top() - kPadTop;
                        if (axes == PadAxes::Pan) return std::vector<Value>{pan};
                        if (axes == PadAxes::Tilt) return std::vector<Value>{tilt};
                        return std::vector<Value>{pan, tilt};
                    },
                    {beam});
                Add(path + std::string(kRangeSuffix), [] { return std::vector<Value>{0, kPadMax}; }, {});
                enabled(path, {pad});
                break;
            }
            case WordShape::SceneList: {
                auto* scenes = &w.Get<ComboBox>(word.controls[0]);
                Add(path, [scenes] { return std::vector<Value>{scenes->ItemIndex() + 1}; }, {scenes});
                enabled(path, {scenes});
                Add(std::string(kSceneCountPath),
                    [scenes] { return std::vector<Value>{static_cast<std::int32_t>(scenes->Items().size())}; },
                    {scenes});
                for (int k = 1; k <= static_cast<int>(scenes->Items().size()); ++k) {
                    const std::string sub = path + "/" + std::to_string(k);
                    Add(sub,
                        [scenes, k] { return std::vector<Value>{std::int32_t{scenes->ItemIndex() + 1 == k ? 1 : 0}}; },
                        {scenes});
                    enabled(sub, {scenes});
                }
                break;
            }
            case WordShape::Caption: {
                Control* c = named(word.controls[0]);
                Add(path, [c] { return std::vector<Value>{CaptionValue(*c)}; }, {c});
                break;
            }
            case WordShape::Running: {
                Control* c = named(word.controls[0]);
                Add(path, [c] { return std::vector<Value>{c->Enabled()}; }, {c});
                break;
            }
            case WordShape::Locked: {
                Control* c = named(word.controls[0]);
                Add(path, [c] { return std::vector<Value>{!c->Enabled()}; }, {c});
                break;
            }
            case WordShape::RigFollow:
                Add(path, [&rig] { return std::vector<Value>{std::int32_t{rig.State().follow_selected ? 1 : 0}}; }, {});
                unwatched_.push_back(entries_.size() - 1);
                break;
            case WordShape::Mounting: {
                const int slot = word.slot;
                Add(path,
                    [&rig, slot] {
                        return std::vector<Value>{
                            RigSlotText({.follows = false, .mounting = rig.State().by_slot.at(slot).mounting})};
                    },
                    {});
                unwatched_.push_back(entries_.size() - 1);
                break;
            }
            case WordShape::Stage: {
                const int slot = word.slot;
                Add(path, [&output, slot] { return StageValues(StageSpots(output), slot); }, {});
                stage_.push_back({entries_.size() - 1, slot});
                break;
            }
            case WordShape::StageWheel: Add(path, [] { return WheelValues(); }, {}); break;
            case WordShape::BeatPress:
            case WordShape::BeatTempo:
            case WordShape::BeatFlag:
            case WordShape::BeatChoice:
            case WordShape::BeatCount:
            case WordShape::BeatConfidence: {
                const BeatPanelState& beat = program.Beats.State();
                const WordShape shape = word.shape;
                Add(path,
                    [&beat, shape] {
                        switch (shape) {
                            case WordShape::BeatTempo: return std::vector<Value>{static_cast<float>(beat.bpm)};
                            case WordShape::BeatFlag: return std::vector<Value>{std::int32_t{beat.in_beats ? 1 : 0}};
                            case WordShape::BeatChoice:
                                return std::vector<Value>{std::string(BeatSourceWord(beat.source))};
                            case WordShape::BeatCount: return std::vector<Value>{std::int32_t{beat.beat_in_bar}};
                            case WordShape::BeatConfidence:
                                return std::vector<Value>{static_cast<float>(beat.confidence)};
                            default: return std::vector<Value>{std::int32_t{0}};
                        }
                    },
                    {});
                beat_.push_back(entries_.size() - 1);
                if (!word.FeedOnly()) enabled(path, {&w.Form1});
                break;
            }
        }
    }

    for (Entry& e : entries_) e.last = e.read();
    beat_key_ = program.Beats.Listen([this] { Reread(beat_); });
    for (auto& [source, indexes] : by_source_) {
        Control* c = source;
        watch_keys_[c] = c->AddWatcher([this](Control& changed) { SourceChanged(changed); });
    }
}

StateFeed::~StateFeed() {
    program_.Beats.Unlisten(beat_key_);
    for (auto& [source, key] : watch_keys_) source->RemoveWatcher(key);
    if (event_end_key_ != 0) program_.UnlistenEventEnd(event_end_key_);
}

void StateFeed::Add(std::string path, std::function<std::vector<Value>()> read, const std::vector<Control*>& sources) {
    entries_.push_back({std::move(path), std::move(read), {}});
    const std::size_t index = entries_.size() - 1;
    for (Control* c : sources) {
        // Buttons of one group share their containers: each entry once per source.
        std::vector<std::size_t>& fed = by_source_[c];
        if (fed.empty() || fed.back() != index) fed.push_back(index);
    }
}

void StateFeed::SourceChanged(Control& source) {
    const auto it = by_source_.find(&source);
    if (it != by_source_.end()) Reread(it->second);
}

void StateFeed::Recheck() { Reread(unwatched_); }

void StateFeed::RereadStage() {
    const std::vector<StageSpot> spots = StageSpots(program_.Output);
    for (const StageEntry& s : stage_) {
        Entry& e = entries_[s.index];
        std::vector<Value> now = StageValues(spots, s.slot);
        if (now == e.last) continue;
        e.last = std::move(now);
        const Change change{e.path, e.last};
        for (auto& [key, listener] : stage_listeners_) listener(change);
    }
}

void StateFeed::Reread(const std::vector<std::size_t>& indexes) {
    for (std::size_t index : indexes) {
        Entry& e = entries_[index];
        std::vector<Value> now = e.read();
        if (now == e.last) continue;
        e.last = std::move(now);
        const Change change{e.path, e.last};
        for (auto& [key, listener] : listeners_) listener(change);
    }
}

std::vector<Change> StateFeed::Snapshot() const {
    std::vector<Change> out;
    out.reserve(entries_.size());
    auto stage = stage_.begin();
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        if (stage != stage_.end() && stage->index == k) {
            ++stage;
            continue;
        }
        out.push_back({entries_[k].path, entries_[k].read()});
    }
    return out;
}

std::vector<Change> StateFeed::StageSnapshot() const {
    const std::vector<StageSpot> spots = StageSpots(program_.Output);
    std::vector<Change> out;
    for (const StageEntry& s : stage_) out.push_back({entries_[s.index].path, StageValues(spots, s.slot)});
    return out;
}

std::vector<std::string> StateFeed::Paths() const {
    std::vector<std::string> out;
    for (const Change& c : Snapshot()) out.push_back(c.path);
    return out;
}

int StateFeed::Listen(Listener listener) {
    listeners_.emplace_back(++next_listener_, std::move(listener));
    return next_listener_;
}

int StateFeed::ListenStage(Listener listener) {
    if (stage_listeners_.empty()) {
        // What a new listener starts from, so that it hears of the next change only.
        const std::vector<StageSpot> spots = StageSpots(program_.Output);
        for (const StageEntry& s : stage_) entries_[s.index].last = StageValues(spots, s.slot);
        event_end_key_ = program_.ListenEventEnd([this] { RereadStage(); });
    }
    stage_listeners_.emplace_back(++next_listener_, std::move(listener));
    return next_listener_;
}

void StateFeed::Unlisten(int key) {
    std::erase_if(listeners_, [key](const auto& l) { return l.first == key; });
    const bool had_stage = !stage_listeners_.empty();
    std::erase_if(stage_listeners_, [key](const auto& l) { return l.first == key; });
    if (had_stage && stage_listeners_.empty()) {
        program_.UnlistenEventEnd(event_end_key_);
        event_end_key_ = 0;
    }
}

}  // namespace lumiroute::remote
