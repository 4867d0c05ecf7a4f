// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/vocabulary.h"

#include "panel/live_panel.h"
#include "panel/rig.h"
#include "panel/scanner.h"
#include "shell/beat_panel.h"

namespace lumiroute::remote {

namespace {

template <std::size_t N>
std::vector<std::string> Names(const std::array<const char*, N>& names) {
    return {names.begin(), names.end()};
}

Word W(std::string path, WordShape shape, std::vector<std::string> controls, std::vector<std::string> names = {},
       PadAxes axes = PadAxes::None) {
    return {std::move(path), shape, std::move(controls), std::move(names), axes};
}

std::vector<Word> Build() {
    using S = WordShape;
    std::vector<Word> v = {
        W("pan", S::Pad, {"Image1", "Beam1"}, {}, PadAxes::Pan),
        W("tilt", S::Pad, {"Image1", "Beam1"}, {}, PadAxes::Tilt),
        W("pantilt", S::Pad, {"Image1", "Beam1"}, {}, PadAxes::Both),

        W("speed", S::Bar, {"VeloBar1"}),
        W("speed/norm", S::Button, {live_names::kSpeedPresets[0]}),
        W("speed/low", S::Button, {live_names::kSpeedPresets[1]}),
        W("speed/med", S::Button, {live_names::kSpeedPresets[2]}),
        W("speed/fast", S::Button, {live_names::kSpeedPresets[3]}),

        W("colour", S::Group, Names(live_names::kVFarbe)),
        W("halfcolour", S::Group, Names(live_names::kHFarbe)),
        W("colourscroll", S::Button, {"FarbDurchlauf"}),
        W("colourscroll/speed", S::Bar, {"BarColorScroll"}),

        W("gobo", S::Group, Names(live_names::kGobo)),
        W("rotation", S::Group, Names(live_names::kRotation), {"left", "stop", "right"}),
        W("rotation/left/speed", S::Bar, {"RotLinksBar"}),
        W("rotation/right/speed", S::Bar, {"RotRechtsBar"}),

        // The desk's radio group is Offen, Zu and Strobe ON; 1x Flash stays up and leaves
        // Zu down. All four are one word here, so that whatever the feed reports under
        // "shutter" is a word the command takes.
        W("shutter", S::Group, {"ShutOpenBut", "ShutCloseBut", "ShutFlashBut", "StrobeBut"},
          {"open", "closed", "flash", "strobe"}),
        W("strobe", S::Toggle, {"StrobeBut", "ShutOpenBut"}),
        W("strobe/speed", S::Bar, {"ShutterBar"}),

        W("effect", S::Group, Names(live_names::kEffect)),
        W("reset", S::Button, {"ResetBut"}),
    };

    // The live values as their labels show them, and the DMX monitor row.
    const char* values[][2] = {{"pan", "LabelPan"},          {"tilt", "LabelTilt"}, {"speed", "LabelSpeed"},
                               {"gobo", "LabelGobo"},        {"colour", "Label14"}, {"shutter", "Label34"},
                               {"rotation", "LabelGoboRot"}, {"effect", "Label35"}};
    for (const auto& [path, name] : values) v.push_back(W(std::string("value/") + path, S::Caption, {name}));
    const char* monitor[][2] = {{"time", "Label41"},    {"pan", "Label42"},      {"tilt", "Label43"},
                                {"speed", "Label44"},   {"gobo", "Label45"},     {"colour", "Label46"},
                                {"shutter", "Label47"}, {"rotation", "Label48"}, {"effect", "Label49"}};
    for (const auto& [path, name] : monitor) v.push_back(W(std::string("monitor/") + path, S::Caption, {name}));

    const std::vector<Word> show = {
        W("scene", S::SceneList, {"ComboBoxShow"}),
        W("play", S::Button, {"BtnPlay"}),
        W("stop", S::Button, {"BtnStop"}),
        W("edit", S::Button, {"BtnEdit"}),
        W("exit", S::Button, {"BtnExit"}),
        W("end", S::Button, {"BtnEnd"}),
        W("step/forward", S::Button, {"BtnStepVor"}),
        W("step/back", S::Button, {"BtnStepZu"}),
        W("steptime/seconds/up", S::Button, {"BtnSecPlu"}),
        W("steptime/seconds/down", S::Button, {"BtnSecMin"}),
        W("steptime/tenths/up", S::Button, {"BtnMsecPlu"}),
        W("steptime/tenths/down", S::Button, {"BtnMsecMin"}),
        W("playing", S::Running, {"BtnStop"}),
        W("step", S::Caption, {"StaticLabelSteps"}),
        W("steps", S::Caption, {"Label50"}),
        W("steptime", S::Caption, {"StaticTime"}),
        W("locked", S::Locked, {"Form1"}),
    };
    v.insert(v.end(), show.begin(), show.end());

    // The toggles above the address fields: with a following rig, whether that slot
    // follows slot 1 (they lock while a scene plays, as at the desk); otherwise plain
    // buttons.
    for (int k = 1; k <= kSlots; ++k) v.push_back(W("slot/" + std::to_string(k), S::Button, {RigToggleName(k)}));
    v.push_back(W("rig/follow", S::RigFollow, {}));
    for (int k = 2; k <= kSlots; ++k) {
        Word mount = W("slot/" + std::to_string(k) + "/mount", S::Mounting, {});
        mount.slot = k;
        v.push_back(std::move(mount));
    }
    for (int k = 1; k <= kSlots; ++k) {
        Word spot = W("stage/" + std::to_string(k), S::Stage, {});
        spot.slot = k;
        v.push_back(std::move(spot));
    }
    v.push_back(W("stage/wheel", S::StageWheel, {}));

    // The beat clock.
    const std::pair<const char*, BeatAction> presses[] = {{"tap", BeatAction::Tap},
                                                          {"bpm/double", BeatAction::Double},
                                                          {"bpm/half", BeatAction::Half},
                                                          {"resync", BeatAction::Resync}};
    for (const auto& [path, action] : presses) {
        Word press = W(path, S::BeatPress, {});
        press.beat = action;
        v.push_back(std::move(press));
    }
    v.push_back(W("bpm", S::BeatTempo, {}));
    v.push_back(W("beat", S::BeatFlag, {}));
    std::vector<std::string> sources;
    for (const BeatSource s : kBeatSources) sources.emplace_back(BeatSourceWord(s));
    v.push_back(W("beat/source", S::BeatChoice, {}, std::move(sources)));
    v.push_back(W("beat/count", S::BeatCount, {}));
    v.push_back(W("beat/confidence", S::BeatConfidence, {}));
    return v;
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

const std::vector<Word>& Vocabulary() {
    static const std::vector<Word> words = Build();
    return words;
}

bool FeedOnlyPath(std::string_view path) {
    if (path == kSceneCountPath || EndsWith(path, kEnabledSuffix) || EndsWith(path, kRangeSuffix)) return true;
    for (const Word& w : Vocabulary())
        if (w.FeedOnly() && w.path == path) return true;
    return false;
}

}  // namespace lumiroute::remote
