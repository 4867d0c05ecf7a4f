// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/remote_core.h"

#include <cmath>

#include "panel/scanner.h"
#include "remote/vocabulary.h"

namespace lumiroute::remote {

namespace {

Reply Refuse(Refusal why, std::string reason) { return {Outcome::Refused, why, std::move(reason)}; }

Reply WrongArguments(const std::string& expected) { return Refuse(Refusal::WrongArguments, "expects " + expected); }

// A button's press: no argument, or 1 (int, float or true). The release a button grid
// sends (0) is ignored.
enum class Press { Yes, Release, Bad, OutOfRange };
Press PressOf(const std::vector<Value>& args) {
    if (args.empty()) return Press::Yes;
    if (args.size() > 1) return Press::Bad;
    const Value& v = args[0];
    if (const auto* i = std::get_if<std::int32_t>(&v))
        return *i == 1 ? Press::Yes : *i == 0 ? Press::Release : Press::OutOfRange;
    if (const auto* f = std::get_if<float>(&v))
        return *f == 1.0F ? Press::Yes : *f == 0.0F ? Press::Release : Press::OutOfRange;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? Press::Yes : Press::Release;
    return Press::Bad;
}

// A whole number from an int, or from a float that holds one.
std::optional<long long> WholeNumber(const Value& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* f = std::get_if<float>(&v)) {
        if (std::isfinite(*f) && std::nearbyint(*f) == *f && std::fabs(*f) < 1e9F) return static_cast<long long>(*f);
    }
    return std::nullopt;
}

// A level: an int within min..max, or a float 0.0..1.0 over that range, as faders send.
enum class LevelError { None, Wrong, Range };
LevelError LevelOf(const Value& v, int min, int max, int& out) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
        if (*i < min || *i > max) return LevelError::Range;
        out = *i;
        return LevelError::None;
    }
    if (const auto* f = std::get_if<float>(&v)) {
        if (!(*f >= 0.0F && *f <= 1.0F)) return LevelError::Range;
        out = min + static_cast<int>(std::lround(static_cast<double>(*f) * (max - min)));
        return LevelError::None;
    }
    return LevelError::Wrong;
}

std::string Range(int min, int max) { return std::to_string(min) + ".." + std::to_string(max) + " or 0.0..1.0"; }

}  // namespace

RemoteCore::RemoteCore(Program& program, const DeskModal& modal) : program_(program), modal_(modal), feed_(program) {
    MainWindow& w = program.Window;
    auto button = [&w](const std::string& name) -> SpeedButton& { return w.Get<SpeedButton>(name); };
    for (const Word& word : Vocabulary()) {
        const std::string& path = word.path;
        switch (word.shape) {
            case WordShape::Button: Button(path, button(word.controls[0])); break;
            case WordShape::Group: {
                std::vector<SpeedButton*> buttons;
                for (const std::string& name : word.controls) buttons.push_back(&button(name));
                Group(path, buttons, word.names);
                break;
            }
            case WordShape::Bar: Bar(path, w.Get<ScrollBar>(word.controls[0])); break;
            case WordShape::Pad: {
                const bool pan = word.axes == PadAxes::Pan || word.axes == PadAxes::Both;
                const bool tilt = word.axes == PadAxes::Tilt || word.axes == PadAxes::Both;
                Define(path, [this, pan, tilt](const std::vector<Value>& a) { return MovePad(a, pan, tilt); });
                level_ranges_[path] = {0, kPadMax};
                break;
            }
            case WordShape::Toggle: Toggle(path, button(word.controls[0]), button(word.controls[1])); break;
            case WordShape::SceneList: Scenes(path, w.Get<ComboBox>(word.controls[0])); break;
            case WordShape::BeatPress:
            case WordShape::BeatTempo:
            case WordShape::BeatFlag:
            case WordShape::BeatChoice: BeatWord(word); break;
            case WordShape::Caption:
            case WordShape::Running:
            case WordShape::Locked:
            case WordShape::RigFollow:
            case WordShape::Mounting:
            case WordShape::Stage:
            case WordShape::StageWheel:
            case WordShape::BeatCount:
            case WordShape::BeatConfidence: break;  // reported only
        }
    }
}

void RemoteCore::Define(const std::string& path, Handler handler) {
    handlers_[path] = std::move(handler);
    paths_.push_back(path);
}

std::vector<std::string> RemoteCore::Paths() const { return paths_; }

std::optional<std::pair<int, int>> RemoteCore::LevelRange(const std::string& path) const {
    const auto it = level_ranges_.find(path);
    if (it == level_ranges_.end()) return std::nullopt;
    return it->second;
}

Reply RemoteCore::Run(const Command& command) {
    if (modal_.Open()) return Refuse(Refusal::ModalOpen, "a box is open at the desk");
    const auto it = handlers_.find(command.path);
    if (it == handlers_.end()) return Refuse(Refusal::UnknownCommand, "unknown command");
    return it->second(command.args);
}

Reply RemoteCore::Check(const Control& control) const {
    if (!program_.Window.Form1.Enabled())
        return Refuse(Refusal::Locked, "the window is locked while the scanner resets");
    if (!control.EffectivelyEnabled()) return Refuse(Refusal::Disabled, control.Name() + " is disabled");
    return {};
}

Reply RemoteCore::Input(const std::function<void()>& action) {
    const unsigned errors = modal_.ErrorsShown();
    program_.Input(action);
    if (modal_.ErrorsShown() != errors)
        return {Outcome::Failed, Refusal::None, "the desk shows: " + modal_.LastError()};
    return {};
}

void RemoteCore::Button(const std::string& path, SpeedButton& button) {
    Define(path, [this, &button](const std::vector<Value>& a) {
        switch (PressOf(a)) {
            case Press::Yes: {
                Reply r = Check(button);
                return r.Ok() ? Input([&button] { button.Click(); }) : r;
            }
            case Press::Release: return Reply{Outcome::Ignored, Refusal::None, "release"};
            case Press::OutOfRange: return Refuse(Refusal::OutOfRange, "takes 1 (press) or 0 (release)");
            case Press::Bad: break;
        }
        return WrongArguments("1, 0 or nothing");
    });
}

void RemoteCore::Group(const std::string& path, const std::vector<SpeedButton*>& buttons,
                       const std::vector<std::string>& names) {
    const int n = static_cast<int>(buttons.size());
    std::string expected = "1.." + std::to_string(n);
    for (const std::string& name : names) expected += ", " + name;
    Define(path, [this, buttons, names, n, expected](const std::vector<Value>& a) {
        if (a.size() != 1) return WrongArguments(expected);
        long long index = 0;
        if (const auto* s = std::get_if<std::string>(&a[0])) {
            if (names.empty()) return WrongArguments(expected);
            for (std::size_t k = 0; k < names.size(); ++k)
                if (names[k] == *s) index = static_cast<long long>(k) + 1;
            if (index == 0) return Refuse(Refusal::OutOfRange, "takes " + expected);
        } else if (const auto whole = WholeNumber(a[0])) {
            index = *whole;
            if (index < 1 || index > n) return Refuse(Refusal::OutOfRange, "takes " + expected);
        } else {
            return WrongArguments(expected);
        }
        SpeedButton& b = *buttons[static_cast<std::size_t>(index - 1)];
        Reply r = Check(b);
        return r.Ok() ? Input([&b] { b.Click(); }) : r;
    });
    for (int k = 0; k < n; ++k)
        Button(path + "/" + (names.empty() ? std::to_string(k + 1) : names[static_cast<std::size_t>(k)]), *buttons[k]);
    if (!names.empty())  // the numbered forms too, for button grids
        for (int k = 0; k < n; ++k) Button(path + "/" + std::to_string(k + 1), *buttons[k]);
}

// On presses the button; off, while it is down, presses the one that ends it, as the
// desk ends a strobe with the shutter's Offen.
void RemoteCore::Toggle(const std::string& path, SpeedButton& on, SpeedButton& off) {
    Define(path, [this, path, &on, &off](const std::vector<Value>& a) {
        switch (PressOf(a)) {
            case Press::Yes: {
                Reply r = Check(on);
                return r.Ok() ? Input([&on] { on.Click(); }) : r;
            }
            case Press::Release: {
                if (!on.Down()) return Reply{Outcome::Ignored, Refusal::None, path + " is off"};
                Reply r = Check(off);
                return r.Ok() ? Input([&off] { off.Click(); }) : r;
            }
            case Press::OutOfRange: return Refuse(Refusal::OutOfRange, "takes 1 (on) or 0 (off)");
            case Press::Bad: break;
        }
        return WrongArguments("1 (on), 0 (off) or nothing");
    });
}

// The list's entries by number, 1 for the first.
void RemoteCore::Scenes(const std::string& path, ComboBox& scenes) {
    const int count = static_cast<int>(scenes.Items().size());
    auto select = [this, &scenes](int scene) {
        Reply r = Check(scenes);
        return r.Ok() ? Input([&scenes, scene] { scenes.Select(scene - 1); }) : r;
    };
    Define(path, [select, count](const std::vector<Value>& a) {
        if (a.size() != 1) return WrongArguments("a scene number");
        const auto n = WholeNumber(a[0]);
        if (!n) return WrongArguments("a scene number");
        if (*n < 1 || *n > count) return Refuse(Refusal::OutOfRange, "scene 1.." + std::to_string(count));
        return select(static_cast<int>(*n));
    });
    for (int k = 1; k <= count; ++k) {
        Define(path + "/" + std::to_string(k), [select, k](const std::vector<Value>& a) {
            switch (PressOf(a)) {
                case Press::Yes: return select(k);
                case Press::Release: return Reply{Outcome::Ignored, Refusal::None, "release"};
                case Press::OutOfRange: return Refuse(Refusal::OutOfRange, "takes 1 (press) or 0 (release)");
                case Press::Bad: break;
            }
            return WrongArguments("1, 0 or nothing");
        });
    }
}

void RemoteCore::Bar(const std::string& path, ScrollBar& bar) {
    level_ranges_[path] = {bar.Min(), bar.Max()};
    Define(path, [this, &bar](const std::vector<Value>& a) {
        const std::string expected = Range(bar.Min(), bar.Max());
        if (a.size() != 1) return WrongArguments(expected);
        int position = 0;
        switch (LevelOf(a[0], bar.Min(), bar.Max(), position)) {
            case LevelError::Wrong: return WrongArguments(expected);
            case LevelError::Range: return Refuse(Refusal::OutOfRange, "takes " + expected);
            case LevelError::None: break;
        }
        Reply r = Check(bar);
        return r.Ok() ? Input([&bar, position] { bar.SetPosition(position); }) : r;
    });
}

// The beat clock's words: what the "Takt..." dialog does, refused while the window is
// locked as the dialog's controls are.
void RemoteCore::BeatWord(const Word& word) {
    auto run = [this](std::function<bool(BeatPanel&)> action) {
        if (!program_.Window.Form1.Enabled())
            return Refuse(Refusal::Locked, "the window is locked while the scanner resets");
        bool taken = true;
        Reply r = Input([&] { taken = action(program_.Beats); });
        if (r.Ok() && !taken) return Refuse(Refusal::Disabled, "the beat clock takes nothing now");
        return r;
    };
    switch (word.shape) {
        case WordShape::BeatPress: {
            const BeatAction act = word.beat;
            Define(word.path, [run, act](const std::vector<Value>& a) {
                switch (PressOf(a)) {
                    case Press::Yes:
                        return run([act](BeatPanel& p) {
                            switch (act) {
                                case BeatAction::Tap: return p.Tap();
                                case BeatAction::Double: return p.Double();
                                case BeatAction::Half: return p.Half();
                                case BeatAction::Resync: return p.Resync();
                                case BeatAction::None: break;
                            }
                            return false;
                        });
                    case Press::Release: return Reply{Outcome::Ignored, Refusal::None, "release"};
                    case Press::OutOfRange: return Refuse(Refusal::OutOfRange, "takes 1 (press) or 0 (release)");
                    case Press::Bad: break;
                }
                return WrongArguments("1, 0 or nothing");
            });
            break;
        }
        case WordShape::BeatTempo:
            Define(word.path, [this, run](const std::vector<Value>& a) {
                auto locked_free = [this] { return program_.Window.Form1.Enabled(); };
                const std::string expected = "a tempo in BPM, 30..300";
                if (a.size() != 1) return WrongArguments(expected);
                double bpm = 0.0;
                if (const auto* i = std::get_if<std::int32_t>(&a[0])) {
                    bpm = *i;
                } else if (const auto* f = std::get_if<float>(&a[0])) {
                    bpm = *f;
                } else {
                    return WrongArguments(expected);
                }
                // Locked before out of range: a fader's 0..1 is no tempo, and no refusal of it
                // should hide that the window takes nothing now.
                if (!locked_free()) return Refuse(Refusal::Locked, "the window is locked while the scanner resets");
                if (!(bpm >= BeatClock::kMinBpm && bpm <= BeatClock::kMaxBpm))
                    return Refuse(Refusal::OutOfRange, "takes " + expected);
                return run([bpm](BeatPanel& p) { return p.SetBpm(bpm); });
            });
            break;
        case WordShape::BeatFlag:
            Define(word.path, [run](const std::vector<Value>& a) {
                if (a.size() != 1) return WrongArguments("1 (on) or 0 (off)");
                switch (PressOf(a)) {
                    case Press::Yes: return run([](BeatPanel& p) { return p.SetInBeats(true); });
                    case Press::Release: return run([](BeatPanel& p) { return p.SetInBeats(false); });
                    case Press::OutOfRange: return Refuse(Refusal::OutOfRange, "takes 1 (on) or 0 (off)");
                    case Press::Bad: break;
                }
                return WrongArguments("1 (on) or 0 (off)");
            });
            break;
        case WordShape::BeatChoice: {
            std::string expected;
            for (const std::string& name : word.names) expected += (expected.empty() ? "" : ", ") + name;
            expected += " or 1.." + std::to_string(word.names.size());
            // By word, or by number 1..n in that order, for button grids.
            Define(word.path, [run, expected](const std::vector<Value>& a) {
                if (a.size() != 1) return WrongArguments(expected);
                std::optional<BeatSource> source;
                if (const auto* s = std::get_if<std::string>(&a[0])) {
                    source = BeatSourceOfWord(*s);
                } else if (const auto n = WholeNumber(a[0])) {
                    if (*n >= 1 && *n <= static_cast<long long>(std::size(kBeatSources))) source = kBeatSources[*n - 1];
                } else {
                    return WrongArguments(expected);
                }
                if (!source) return Refuse(Refusal::OutOfRange, "takes " + expected);
                return run([source](BeatPanel& p) { return p.Choose(*source); });
            });
            break;
        }
        default: break;
    }
}

Reply RemoteCore::MovePad(const std::vector<Value>& args, bool pan, bool tilt) {
    const std::size_t wanted = (pan && tilt) ? 2 : 1;
    const std::string expected = wanted == 2 ? "two of " + Range(0, kPadMax) : Range(0, kPadMax);
    if (args.size() != wanted) return WrongArguments(expected);
    MainWindow& w = program_.Window;
    // Where the marker stands: the axis not given stays.
    int x = w.Beam1.Left() - kPadLeft;
    int y = w.Beam1.Top() - kPadTop;
    std::size_t next = 0;
    for (int* axis : {pan ? &x : nullptr, tilt ? &y : nullptr}) {
        if (axis == nullptr) continue;
        switch (LevelOf(args[next++], 0, kPadMax, *axis)) {
            case LevelError::Wrong: return WrongArguments(expected);
            case LevelError::Range: return Refuse(Refusal::OutOfRange, "takes " + expected);
            case LevelError::None: break;
        }
    }
    Reply r = Check(w.Image1);
    if (!r.Ok()) return r;
    // A press on the pad, a move to the point and the release, as a drag of one step;
    // a drag the operator holds at the desk goes on as it was.
    return Input([this, x, y] {
        ImagePad& pad = program_.Window.Image1;
        const bool held = program_.Panel.PadDragging();
        if (!held) pad.MouseDown(MouseButton::Left, x, y);
        pad.MouseMove(x, y);
        if (!held) pad.MouseUp(MouseButton::Left, x, y);
    });
}

}  // namespace lumiroute::remote
