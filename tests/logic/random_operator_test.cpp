// SPDX-License-Identifier: GPL-3.0-or-later
// A random operator: a seeded stream of everything a person at the window can do
// (clicks, typed and pasted addresses, pad drags, menu commands, dialog answers, time
// passing) fired through the event entry as the Qt layer forwards it, with the window's
// invariants checked after every event and the wire checked at the end of every event.
//
// Each seed is a test of its own, named after it (RandomOperator.KeepsEveryInvariant/
// Seed_3), labelled soak in CTest. LUMIROUTE_OPERATOR_SEED picks one seed and
// LUMIROUTE_OPERATOR_EVENTS the number of events per seed; without them a fixed list of
// seeds runs. A failure names its seed, the event and the events that led to it, so that
// it can be run again alone. A run of the full length must also have reached what it
// is there for (PLAY and STOP, the editor, step ticks, error boxes, restarts ...), so
// that a change that makes a part of the window unreachable fails here instead of
// passing quietly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program_fixture.h"
#include "temp_folder.h"

namespace lumiroute::testing {
namespace {

// Seeds and events per seed without the environment: a million events in all, which
// the sanitizer build runs too.
constexpr std::uint64_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr long long kEventsPerSeed = 125'000;

// SplitMix64: the same stream on every platform and standard library, so a seed that
// failed here fails everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // a .. b
    int Between(int a, int b) { return a + Below(b - a + 1); }
    bool OneIn(int n) { return Below(n) == 0; }
    template <class T>
    const T& Pick(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(Below(static_cast<int>(v.size())))];
    }

private:
    std::uint64_t state_;
};

// The last events in readable form, for the report of a failure.
class Trail {
public:
    void Add(long long index, std::string text) {
        lines_[next_ % lines_.size()] = "#" + std::to_string(index) + " " + std::move(text);
        ++next_;
    }
    std::string Text() const {
        std::string out;
        const std::size_t n = std::min(next_, lines_.size());
        for (std::size_t i = next_ - n; i < next_; ++i) out += "  " + lines_[i % lines_.size()] + "\n";
        return out;
    }

private:
    std::array<std::string, 16> lines_;
    std::size_t next_ = 0;
};

// What the interface's calls have left on each channel, as a network output keeps it in
// its universe, checked against DmxBuffer at the end of every event.
class Wire {
public:
    // Takes the calls of one event. `open_result` is what a DmxOpen returned.
    std::string Take(const std::vector<RecordingDmx::Call>& calls, const LiveOutput& out, int open_result,
                     int checked_port) {
        using Op = RecordingDmx::Op;
        for (const auto& c : calls) {
            switch (c.op) {
                case Op::Open:
                    if (c.a != checked_port + 1)
                        return "DmxOpen(" + std::to_string(c.a) + ") with port item " + std::to_string(checked_port) +
                               " checked";
                    open = open_result == 1;
                    run_ = 0;
                    break;
                case Op::Close:
                    open = false;
                    run_ = 0;
                    break;
                case Op::EndOfEvent: run_ = 0; break;
                case Op::Set: {
                    if (c.b < 0 || c.b > 255)
                        return "DmxSetChannel(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")";
                    const long long start = out.StartAdr(1);
                    if (c.a < 1 || c.a > kDmxChannels) {
                        // Only the reset goes straight to the colour channel, wherever it lies.
                        if (c.a != start + 4 || c.b != 255)
                            return "DmxSetChannel(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")";
                        run_ = 0;
                        break;
                    }
                    // A frame sends channels 1, 2, 3 ... in order; anything else was set alone.
                    const bool in_frame = c.a == 1 || (run_ > 0 && c.a == run_ + 1);
                    run_ = in_frame ? c.a : 0;
                    if (c.a == 1) frame_seen_ = true;
                    level_[c.a] = c.b;
                    set_[c.a] = true;
                    // What the buffer does not hold may stand on the wire only as Blackout
                    // leaves it (speed 232, not stored) and the reset (colour 255, not
                    // stored), until the next frame covers it.
                    excused_[c.a] = !in_frame && ((c.a == start + 2 && c.b == 232) || (c.a == start + 4 && c.b == 255));
                    break;
                }
            }
        }
        return {};
    }

    std::string Compare(const LiveOutput& out) const {
        const auto& buffer = out.DmxBuffer();
        for (int c = 1; c <= kDmxChannels; ++c) {
            if (level_[c] == buffer[c] || excused_[c]) continue;
            // Start-up fills the buffer before the first Start; when that Start fails,
            // nothing has gone out yet until the first frame.
            if (!set_[c] && !frame_seen_) continue;
            return "channel " + std::to_string(c) + ": wire " + std::to_string(level_[c]) + ", DmxBuffer " +
                   std::to_string(buffer[c]);
        }
        return {};
    }

    int Level(int channel) const { return level_[channel]; }
    bool open = false;

private:
    std::array<int, kDmxChannels + 1> level_{};
    std::array<bool, kDmxChannels + 1> set_{};
    std::array<bool, kDmxChannels + 1> excused_{};
    bool frame_seen_ = false;
    int run_ = 0;
};

// Show files and other things a dialog may be answered with, in a folder of their own.
struct Files {
    explicit Files(Random& random) {
        if (!folder.Made()) return;
        const auto path = [this](const std::string& name) { return folder.Path(name); };
        folder.WriteShow("a.lrt", RandomShow(random, false));
        folder.WriteShow("b.lrt", RandomShow(random, true));
        folder.WriteShow("readonly.lrt", RandomShow(random, false));
        ::chmod(path("readonly.lrt").c_str(), 0444);
        std::ofstream(path("short.lrt")) << "not a whole show";
        ShowData bad;
        bad.InitShowData(1000, {128, 128, 232, 0, 0, 245, 124, 76});
        bad.Set(plTime, 7, 3, -1);
        folder.WriteShow("bad.lrt", bad);
        ::mkfifo(path("fifo").c_str(), 0600);
        std::filesystem::create_directory(path("folder.lrt"));

        answers = {std::nullopt,     path("a.lrt"),      path("b.lrt"),         path("readonly.lrt"),
                   path("new1.lrt"), path("new2"),       path("short.lrt"),     path("bad.lrt"),
                   path("fifo"),     path("folder.lrt"), path("missing/x.lrt"), path("a.lrt/x.lrt"),
                   path("gone.lrt")};
    }

    static ShowData RandomShow(Random& random, bool fast) {
        ShowData show;
        show.InitShowData(1000, {128, 128, 232, 0, 0, 245, 124, 76});
        const std::vector<int> counts = {0, 1, 2, 2, 3, 5, 10, 99, 100, 101, 150, 255};
        const std::vector<int> times =
            fast ? std::vector<int>{1, 1, 1, 2, 0, 7} : std::vector<int>{100, 100, 250, 1000, 2500, 21900, 1, 0, 1050};
        for (int scene = 1; scene <= 20; ++scene) {
            show.Set(plSteps, 1, scene, random.Pick(counts));
            for (int step = 1; step <= ShowData::kSteps; ++step) {
                show.Set(plTime, step, scene, random.Pick(times));
                for (int plane = plPan; plane <= plEffect; ++plane) show.Set(plane, step, scene, random.Below(256));
            }
        }
        return show;
    }
    // In memory where the machine has it: every save syncs its file and folder.
    TempFolder folder{"/dev/shm", "/tmp"};
    std::vector<std::optional<std::string>> answers;
};

// Texts an operator may type or paste into an address field; the field itself lets
// only digits and signs through.
const std::vector<std::string> kAddressTexts = {
    "1",     "2",     "9",     "25",    "100", "248",    "249",        "256",         "257",  "416",
    "417",   "423",   "472",   "473",   "474", "480",    "481",        "1000",        "5000", "65528",
    "65529", "65535", "65536", "99999", "-1",  "-65536", "4294967296", "99999999999", "0",    "",
    "-",     "+",     "+12",   "007",   "1-2", "--",     "12abc",      "\xC3\xA4",    " 5",   "0x10"};

// How much of the program a run reached: events after which a scene played or was
// being edited, scenes started and stopped, and so on.
struct Coverage {
    long long playing = 0, editing = 0, play_starts = 0, play_stops = 0, step_ticks = 0, held_frames_checked = 0,
              error_boxes = 0, restarts = 0, slot1_moves = 0;
};

struct RunResult {
    long long events = 0;
    std::string failure;
    Coverage coverage;
};

class Operator {
public:
    Operator(std::uint64_t seed, long long events) : seed_(seed), target_(events), random_(seed), files_(random_) {
        NewProgram();
    }

    RunResult Run() {
        if (!files_.folder.Made()) return {0, "no temporary folder for the show files", coverage_};
        while (events_ < target_ && failure_.empty()) Act();
        return {events_, failure_.empty() ? std::string() : Report(), coverage_};
    }

private:
    // ---- the program, instrumented to show what the checks need ----

    void NewProgram() {
        if (rig_) ++coverage_.restarts;
        rig_.reset();
        rig_ = std::make_unique<ProgramRig>();
        wire_ = Wire();
        editing_ = false;
        was_playing_ = false;
        focused_ = nullptr;
        modal_depth_ = 0;
        label_excuse_ = {};
        MainWindow& w = rig_->w;
        buttons_.clear();
        menu_items_.clear();
        for (const auto& c : w.Controls()) {
            if (c->Kind() == ControlKind::SpeedButton) buttons_.push_back(static_cast<SpeedButton*>(c.get()));
            if (c->Kind() == ControlKind::MenuItem) menu_items_.push_back(static_cast<MenuItem*>(c.get()));
        }
        rig_->dmx.on_end_of_event = [this] { EndOfEvent(); };
        auto adr1 = w.AdrSc(1).OnChange;
        w.AdrSc(1).OnChange = [this, adr1] {
            slot1_moved_ = true;
            ++coverage_.slot1_moves;
            adr1();
        };
        auto step = w.TimerSteps.OnTimer;
        w.TimerSteps.OnTimer = [this, step] {
            StepTickStarts();
            step();
        };
        rig_->host.while_modal = [this] { WhileModal(); };
        rig_->dmx.open_result = random_.OneIn(10) ? 0 : 1;
        rig_->StartUp();
        // StartUp forgets the start-up's traffic, which the wire has already taken.
        rig_->dmx.held.clear();
        if (failure_.empty()) failure_ = Check();
    }

    int CheckedPort() const {
        const MainWindow& w = rig_->w;
        for (MenuItem* m : {&w.LPT1, &w.LPT2, &w.LPT3})
            if (m->Checked()) return m->Tag();
        return -1;
    }

    void EndOfEvent() {
        RecordingDmx& dmx = rig_->dmx;
        const LiveOutput& out = rig_->program.Output;
        std::string problem = wire_.Take(dmx.calls, out, dmx.open_result, CheckedPort());
        if (problem.empty()) problem = wire_.Compare(out);
        if (problem.empty() && tick_hold_) {
            ++coverage_.held_frames_checked;
            // The frame handed ahead of this tick is what the tick has left.
            for (std::size_t i = 0; i < tick_hold_->levels.size(); ++i)
                if (wire_.Level(static_cast<int>(i) + 1) != tick_hold_->levels[i]) {
                    problem = "channel " + std::to_string(i + 1) + " held ahead as " +
                              std::to_string(tick_hold_->levels[i]) + ", the tick left " +
                              std::to_string(wire_.Level(static_cast<int>(i) + 1));
                    break;
                }
        }
        tick_hold_.reset();
        dmx.calls.clear();
        dmx.held.clear();
        if (!problem.empty() && failure_.empty()) failure_ = "at the end of an event: " + problem;
    }

    void StepTickStarts() {
        ++coverage_.step_ticks;
        RecordingDmx& dmx = rig_->dmx;
        // A frame held since the last event, with no channel set since, is this tick's.
        bool set_since = false;
        for (const auto& c : dmx.calls) set_since = set_since || c.op == RecordingDmx::Op::Set;
        if (dmx.held.empty() || set_since) return;
        tick_hold_ = dmx.held.back();
        const long long due =
            std::chrono::duration_cast<std::chrono::milliseconds>(tick_hold_->due - DmxTime{}).count();
        if (due != rig_->clock.Now() && failure_.empty())
            failure_ =
                "a frame held for " + std::to_string(due) + " ms, its tick ran at " + std::to_string(rig_->clock.Now());
    }

    void WhileModal() {
        // Time goes on behind a box or dialog; not in boxes that ticks open inside it.
        if (modal_depth_ > 1 || random_.OneIn(2)) return;
        ++modal_depth_;
        rig_->clock.Advance(random_.OneIn(8) ? random_.Between(0, 5000) : random_.Between(0, 300));
        --modal_depth_;
    }

    // ---- one event ----

    // Runs `action` through the event entry as one event and checks after it.
    // `then` runs right after the event, before the checks.
    void Fire(std::string text, const std::function<void()>& action, const std::function<void()>& then = {}) {
        if (!failure_.empty() || events_ >= target_) return;
        trail_.Add(events_, std::move(text));
        ++events_;
        slot1_moved_ = false;
        TopUpAnswers();
        try {
            action();
        } catch (const std::exception& e) {
            failure_ = std::string("exception escaped the event entry: ") + e.what();
            return;
        } catch (...) {
            failure_ = "a non-standard exception escaped the event entry";
            return;
        }
        if (!failure_.empty()) return;
        if (then) then();
        const bool was_playing = was_playing_;
        ScriptedHost& host = rig_->host;
        bool closed = false;
        for (const std::string& line : host.log) {
            closed = closed || line == "close";
            coverage_.error_boxes += line.rfind("error: ", 0) == 0;
        }
        host.log.clear();
        host.dialogs_shown.clear();
        if (closed) {
            // The window has gone: the next event finds the program started anew.
            NewProgram();
            return;
        }
        failure_ = Check();
        was_playing_ = rig_->w.TimerSteps.Enabled();
        coverage_.play_starts += was_playing_ && !was_playing;
        coverage_.play_stops += !was_playing_ && was_playing;
        coverage_.playing += rig_->w.TimerSteps.Enabled();
        coverage_.editing += editing_;
        if (failure_.empty() && focused_ && !focused_->EffectivelyEnabled()) {
            // Qt moves the focus off a field that gets disabled, and the field is left.
            SpinEdit* e = std::exchange(focused_, nullptr);
            Input(e->Name() + " disabled while it had the focus: it is left", [e] { e->Leave(); });
        }
    }

    // A click into another field, or onto a scroll bar or the scene list, leaves the
    // field that had the focus.
    void TakeFocus(SpinEdit* to) {
        if (focused_ && focused_ != to) {
            SpinEdit* e = std::exchange(focused_, nullptr);
            Input("focus moves on: leave " + e->Name(), [e] { e->Leave(); });
        }
        focused_ = to;
    }

    // Input through the event entry, as the Qt layer forwards it.
    void Input(std::string text, const std::function<void()>& action, const std::function<void()>& then = {}) {
        Fire(
            std::move(text), [this, &action] { rig_->User(action); }, then);
    }

    void TopUpAnswers() {
        ScriptedHost& host = rig_->host;
        while (host.dialog_answers.size() < 2) host.dialog_answers.push_back(random_.Pick(files_.answers));
        while (host.confirm_answers.size() < 2) host.confirm_answers.push_back(random_.OneIn(2));
        while (host.question_answers.size() < 2) host.question_answers.push_back(static_cast<Answer>(random_.Below(3)));
    }

    std::string Answers() const {
        const ScriptedHost& host = rig_->host;
        const char* answer[] = {"yes", "no", "cancel"};
        std::string text = " [dialog ";
        text += host.dialog_answers.front() ? "'" + *host.dialog_answers.front() + "'" : "cancelled";
        text += ", overwrite ";
        text += host.confirm_answers.front() ? "yes" : "no";
        text += ", save first ";
        text += answer[static_cast<int>(host.question_answers.front())];
        return text + "]";
    }

    void Act() {
        TopUpAnswers();
        const int roll = random_.Below(1000);
        if (roll < 220)
            ClickAnyButton();
        else if (roll < 400)
            ClickSceneSetter();
        else if (roll < 480)
            MoveBar();
        else if (roll < 560)
            EditAddress();
        else if (roll < 650)
            Pad();
        else if (roll < 720)
            Menu();
        else if (roll < 750)
            SelectScene();
        else if (roll < 751)
            CloseBox();
        else
            Advance();
    }

    void Click(SpeedButton& b) {
        const bool delivered = b.EffectivelyEnabled();
        std::optional<bool> editing;
        if (delivered && b.Name() == "BtnEdit") editing = true;
        if (delivered && (b.Name() == "BtnEnd" || b.Name() == "BtnExit")) editing = false;
        Input(
            "click " + b.Name() + (delivered ? "" : " (disabled)"), [&b] { b.Click(); },
            [this, editing] { editing_ = editing.value_or(editing_); });
    }

    void ClickAnyButton() { Click(*random_.Pick(buttons_)); }

    void ClickSceneSetter() {
        static const std::vector<std::string> kNames = {
            "BtnEdit",    "BtnExit",   "BtnEnd",    "BtnStepVor", "BtnStepVor", "BtnStepVor",
            "BtnStepVor", "BtnStepZu", "BtnSecPlu", "BtnSecMin",  "BtnMsecPlu", "BtnMsecMin",
            "BtnSecMin",  "BtnPlay",   "BtnPlay",   "BtnStop",    "BtnLaden",   "BtnSpeichern"};
        const std::string& name = random_.Pick(kNames);
        SpeedButton& b = rig_->w.Get<SpeedButton>(name);
        if (name == "BtnLaden" || name == "BtnSpeichern") {
            const bool delivered = b.EffectivelyEnabled();
            Input("click " + name + (delivered ? Answers() : " (disabled)"), [&b] { b.Click(); });
            return;
        }
        // Steps forward in a row, to reach the end of a scene now and then.
        const int times = name == "BtnStepVor" && random_.OneIn(20) ? random_.Between(2, 100) : 1;
        for (int i = 0; i < times; ++i) Click(b);
    }

    void MoveBar() {
        static const std::vector<std::string> kBars = {"BarColorScroll", "VeloBar1", "RotLinksBar", "RotRechtsBar",
                                                       "ShutterBar"};
        ScrollBar& bar = rig_->w.Get<ScrollBar>(random_.Pick(kBars));
        if (!bar.EffectivelyEnabled()) {
            Fire(bar.Name() + " (disabled, no input)", [] {});
            return;
        }
        TakeFocus(nullptr);
        switch (random_.Below(5)) {
            case 0: {
                // Qt hands over only positions within the range.
                const int to = random_.Between(bar.Min(), bar.Max());
                Input(bar.Name() + " to " + std::to_string(to), [&bar, to] { bar.SetPosition(to); });
                break;
            }
            case 1: Input(bar.Name() + " line up", [&bar] { bar.LineUp(); }); break;
            case 2: Input(bar.Name() + " line down", [&bar] { bar.LineDown(); }); break;
            case 3: Input(bar.Name() + " page down", [&bar] { bar.PageDown(); }); break;
            default:
                // A drag of the thumb: a run of positions.
                for (int n = random_.Between(2, 8), pos = bar.Position(); n > 0; --n) {
                    pos = std::clamp(pos + random_.Between(-40, 40), bar.Min(), bar.Max());
                    Input(bar.Name() + " dragged to " + std::to_string(pos), [&bar, pos] { bar.SetPosition(pos); });
                }
        }
    }

    void EditAddress() {
        const int k = random_.OneIn(2) ? 1 : random_.Between(2, 8);
        SpinEdit& e = rig_->w.AdrSc(k);
        const std::string name = e.Name();
        if (!e.EffectivelyEnabled()) {
            Fire(name + " (disabled, no input)", [] {});
            return;
        }
        TakeFocus(&e);
        switch (random_.Below(6)) {
            case 0: {
                // A paste replaces the selection at once; a refused text changes nothing.
                const std::string text = random_.Pick(kAddressTexts);
                if (!SpinEdit::AcceptsText(text)) {
                    Fire("paste '" + text + "' into " + name + " (refused by the field)", [] {});
                    return;
                }
                Input("paste '" + text + "' into " + name, [&e, text] { e.SetText(text); });
                break;
            }
            case 1: {
                // Typed over the selected text, one key at a time.
                const std::string text = random_.Pick(kAddressTexts);
                std::string typed;
                for (const char c : text) {
                    if (!SpinEdit::AcceptsText(std::string(1, c))) continue;
                    typed += c;
                    Input("type '" + typed + "' into " + name, [&e, typed] { e.SetText(typed); });
                }
                break;
            }
            case 2: {
                std::string text = e.Text();
                if (text.empty()) return;
                text.erase(static_cast<std::size_t>(random_.Below(static_cast<int>(text.size()))), 1);
                Input("delete a key of " + name + ": '" + text + "'", [&e, text] { e.SetText(text); });
                break;
            }
            case 3: Input(name + " up arrow", [&e] { e.StepUp(); }); break;
            case 4: Input(name + " down arrow", [&e] { e.StepDown(); }); break;
            default: focused_ = nullptr; Input("leave " + name, [&e] { e.Leave(); });
        }
    }

    void Pad() {
        ImagePad& pad = rig_->w.Image1;
        if (!pad.EffectivelyEnabled()) {
            Fire("pad (disabled, no input)", [] {});
            return;
        }
        const auto button = [this] {
            return random_.OneIn(5) ? (random_.OneIn(2) ? MouseButton::Right : MouseButton::Middle) : MouseButton::Left;
        };
        const auto where = [this] { return random_.Between(-40, 320); };
        const char* names[] = {"left", "right", "middle"};
        const MouseButton b = button();
        const std::string bn = names[static_cast<int>(b)];
        switch (random_.Below(4)) {
            case 0: {
                const int x = where(), y = where();
                Input("pad press " + bn + " at " + std::to_string(x) + "," + std::to_string(y),
                      [&pad, b, x, y] { pad.MouseDown(b, x, y); });
                break;
            }
            case 1: {
                const int x = where(), y = where();
                Input("pad release " + bn + " at " + std::to_string(x) + "," + std::to_string(y),
                      [&pad, b, x, y] { pad.MouseUp(b, x, y); });
                break;
            }
            case 2: {
                const int x = where(), y = where();
                Input("pad move to " + std::to_string(x) + "," + std::to_string(y),
                      [&pad, x, y] { pad.MouseMove(x, y); });
                break;
            }
            default: {
                // A whole drag.
                int x = where(), y = where();
                Input("pad press " + bn + " at " + std::to_string(x) + "," + std::to_string(y),
                      [&pad, b, x, y] { pad.MouseDown(b, x, y); });
                for (int n = random_.Between(1, 10); n > 0; --n) {
                    x += random_.Between(-60, 60);
                    y += random_.Between(-60, 60);
                    Input("pad move to " + std::to_string(x) + "," + std::to_string(y),
                          [&pad, x, y] { pad.MouseMove(x, y); });
                }
                Input("pad release " + bn + " at " + std::to_string(x) + "," + std::to_string(y),
                      [&pad, b, x, y] { pad.MouseUp(b, x, y); });
            }
        }
    }

    void Menu() {
        MenuItem* item = random_.Pick(menu_items_);
        // Ending the program starts it anew, which is rarer than the rest.
        if (item->Name() == "Beenden1" && !random_.OneIn(10)) item = &rig_->w.Get<MenuItem>("Start1");
        std::string text = "menu " + (item->Name().empty() ? "<unnamed>" : item->Name());
        if (!item->EffectivelyEnabled()) text += " (disabled)";
        if (item->Name() == "Start1") {
            rig_->dmx.open_result = random_.OneIn(4) ? random_.Pick(std::vector<int>{0, -1, 2}) : 1;
            text += " (DmxOpen gives " + std::to_string(rig_->dmx.open_result) + ")";
        }
        if (item->Name() == "ffnen1" || item->Name().rfind("Speichern", 0) == 0 || item->Name() == "Beenden1")
            text += Answers();
        Input(text, [item] { item->Click(); });
    }

    void SelectScene() {
        ComboBox& list = rig_->w.Get<ComboBox>("ComboBoxShow");
        if (list.EffectivelyEnabled()) TakeFocus(nullptr);
        const int index = random_.Between(-1, 20);
        Input("choose scene item " + std::to_string(index) + (list.EffectivelyEnabled() ? "" : " (disabled)"),
              [&list, index] { list.Select(index); });
    }

    void CloseBox() {
        if (!rig_->w.Form1.Enabled()) return;
        Fire("window close box" + Answers(), [this] {
            if (rig_->program.FormCloseQuery()) {
                rig_->program.FormDestroy();
                rig_->host.CloseMainWindow();
            }
        });
    }

    void Advance() {
        const int roll = random_.Below(1000);
        const long long ms = roll < 700   ? random_.Between(0, 150)
                             : roll < 980 ? random_.Between(0, 2500)
                             : roll < 999 ? random_.Between(2500, 25000)
                                          : random_.Between(60'000, 600'000);
        Fire("time passes " + std::to_string(ms) + " ms", [this, ms] { rig_->clock.Advance(ms); });
    }

    // ---- the invariants ----

    std::string Check() {
        const Program& p = rig_->program;
        const MainWindow& w = p.Window;
        std::ostringstream why;

        // The DMX menu.
        int checked = 0;
        for (MenuItem* m : {&w.LPT1, &w.LPT2, &w.LPT3}) checked += m->Checked();
        if (checked != 1) return std::to_string(checked) + " port items carry the check mark";
        if (CheckedPort() != p.Port.PortIndex())
            return "port item " + std::to_string(CheckedPort()) + " checked, PortIndex " +
                   std::to_string(p.Port.PortIndex());
        if (w.Start1.Enabled() == w.Stop1.Enabled() || w.Druckerportauswhlen1.Enabled() != w.Start1.Enabled())
            return "Start, Stop and the port choice disagree";
        if (w.Stop1.Enabled() != wire_.open) return "Stop enabled is not the output being open";

        // The reset holds 255 on the colour channel for its whole interval: the disabled
        // window takes no input meanwhile.
        const long long colour = p.Output.StartAdr(1) + 4;
        if (w.TimerReset.Enabled() && colour >= 1 && colour <= kDmxChannels && wire_.Level(colour) != 255)
            return "the reset's 255 on channel " + std::to_string(colour) + " gave way to " +
                   std::to_string(wire_.Level(colour)) + " before its tick";

        // Where the operator stands.
        const ShowState& s = p.State;
        if (s.CurStep < 1 || s.CurStep > 100) return "CurStep " + std::to_string(s.CurStep);
        if (s.CurScene < 1 || s.CurScene > 20) return "CurScene " + std::to_string(s.CurScene);
        if ((p.ModeFlags.Bits() & ~0x1F) != 0) return "ModeFlags " + std::to_string(p.ModeFlags.Bits());

        // Playback: playing is the step timer enabled, and exactly then STOP is.
        const bool playing = w.TimerSteps.Enabled();
        const auto on = [&w](const char* name) { return w.Find(name)->Enabled(); };
        if (on("BtnStop") != playing) return playing ? "playing with STOP disabled" : "STOP enabled while stopped";
        if (rig_->clock.DueOf(w.TimerSteps).has_value() != (playing && w.TimerSteps.Interval() > 0))
            return "the step timer's schedule does not follow its state";
        for (const char* group :
             {"GroupBox1", "GroupBox2", "GroupBox3", "GroupBox4", "GroupBox5", "PanTiltSpeed", "PanTiltMove"})
            if (on(group) == playing) return std::string(group) + (playing ? " enabled while playing" : " locked");

        // The editor: editing is what EDIT began and END SCENE or EXIT ended.
        if (on("BtnExit") != editing_) return editing_ ? "editing with EXIT disabled" : "EXIT enabled while idle";
        if (editing_ && playing) return "editing while playing";
        for (const char* name : {"BtnSecPlu", "BtnSecMin", "BtnMsecPlu", "BtnMsecMin"})
            if (on(name) != editing_) return std::string(name) + (editing_ ? " off while editing" : " on while idle");
        if (on("ComboBoxShow") == editing_ || on("Datei1") == editing_ || on("BtnLaden") == editing_)
            return "the scene list, the Show menu or OPEN do not follow the editor";
        if (editing_ && (on("BtnEdit") || on("BtnPlay") || on("BtnSpeichern")))
            return "EDIT, PLAY or SAVE enabled while editing";
        if (!editing_ && (on("BtnStepVor") || on("BtnStepZu") || on("BtnEnd")))
            return "a step button enabled outside the editor";
        if (playing && on("BtnEdit")) return "EDIT enabled while playing";
        if (!editing_ && !playing) {
            if (!on("BtnEdit")) return "EDIT disabled while idle";
            if (s.CurStep != 1) return "idle at step " + std::to_string(s.CurStep);
        }
        if ((editing_ || playing) && w.Find("StaticLabelSteps")->Caption() != std::to_string(s.CurStep))
            return "StaticLabelSteps '" + w.Find("StaticLabelSteps")->Caption() + "' at step " +
                   std::to_string(s.CurStep);

        if (std::string problem = CheckLiveState(); !problem.empty()) return problem;
        return CheckLabels(playing);
    }

    // The pressed buttons, the mode flags, the live bars and the pad's marker tell one
    // story: each mode's button shows pressed exactly while its flag is set, a live bar
    // stands where its channel's live value comes from, and the marker's corner is pan
    // and tilt.
    std::string CheckLiveState() const {
        const Program& p = rig_->program;
        const MainWindow& w = p.Window;
        const ModeFlagSet& f = p.ModeFlags;
        const LiveValuesRecord& v = p.Output.LiveValues;
        const auto down = [&w](const char* name) { return w.Get<SpeedButton>(name).Down(); };
        const auto bar = [&w](const char* name) { return w.Get<ScrollBar>(name).Position(); };
        if (down("FarbDurchlauf") != f.Has(mfColorScroll)) return "Color Scroll pressed is not mfColorScroll";
        if ((down("SpeedButLow") || down("SpeedButMed") || down("SpeedButFast")) != f.Has(mfSpeedPreset))
            return "a speed preset pressed is not mfSpeedPreset";
        if (down("StrobeBut") != f.Has(mfStrobe)) return "strobe pressed is not mfStrobe";
        if (down("RotLinksBut") != f.RotationIs(mfRotLeft) || down("RotRechtsBut") != f.RotationIs(mfRotRight))
            return "the rotation buttons do not show the rotation state";
        if (f.Has(mfColorScroll) && v.Color != bar("BarColorScroll")) return "colour scrolling off its bar";
        if (!f.Has(mfSpeedPreset) && v.Speed != bar("VeloBar1")) return "speed off its bar";
        if (f.Has(mfStrobe) && v.Shutter != bar("ShutterBar")) return "strobe off its bar";
        if (f.RotationIs(mfRotLeft) && v.Rotation != bar("RotLinksBar")) return "left rotation off its bar";
        if (f.RotationIs(mfRotRight) && v.Rotation != kRotRechtsMirror - bar("RotRechtsBar"))
            return "right rotation off its bar";
        if (w.Beam1.Left() - kPadLeft != v.Pan || w.Beam1.Top() - kPadTop != v.Tilt)
            return "the marker stands at " + std::to_string(w.Beam1.Left()) + "," + std::to_string(w.Beam1.Top()) +
                   " for pan " + std::to_string(v.Pan) + ", tilt " + std::to_string(v.Tilt);

        // The step time and its display; a time from a file may carry milliseconds.
        const ShowState& s = p.State;
        const long long rest = static_cast<long long>(s.StepTime) - s.StepSeconds * 1000LL - s.StepHundredths * 10LL;
        if (s.StepTime < 0 || rest < 0 || rest > 9 || s.StepHundredths < 0 || s.StepHundredths > 99)
            return "step time " + std::to_string(s.StepTime) + " split as " + std::to_string(s.StepSeconds) + " s " +
                   std::to_string(s.StepHundredths);
        if (w.Find("StaticTime")->Caption() != StepTimeText(s.StepSeconds, s.StepHundredths))
            return "StaticTime shows '" + w.Find("StaticTime")->Caption() + "'";

        // A slot's label shows its range, unless a typed address too large for 16 bits
        // stored its start and not its end.
        for (int k = 1; k <= kSlots; ++k) {
            const long long start = p.Output.StartAdr(k), end = p.Output.EndAdr(k);
            if (end != start + kChannelsPerScanner - 1) continue;
            const std::string range = std::to_string(start) + " - " + std::to_string(end);
            if (w.LabelVBAdr(k).Caption() != range)
                return w.LabelVBAdr(k).Name() + " shows '" + w.LabelVBAdr(k).Caption() + "' for " + range;
        }
        return {};
    }

    // The value labels show the driven scanner's cells of DmxBuffer; while a scene plays,
    // so does the monitor row, which otherwise keeps the step last recalled or edited
    // (the live controls never write it).
    std::string CheckLabels(bool playing) {
        const Program& p = rig_->program;
        const MainWindow& w = p.Window;
        const LiveOutput& out = p.Output;
        const long long start = out.StartAdr(1);
        // A typed address beyond the universe leaves the scanner nowhere in the buffer
        // (the move was refused) until the field is left.
        if (start < 1 || start + kChannelsPerScanner - 1 > kDmxChannels) return {};
        const Control* labels[] = {&w.LabelPan, &w.LabelTilt, &w.LabelSpeed,   &w.LabelGobo,
                                   &w.Label14,  &w.Label34,   &w.LabelGoboRot, &w.Label35};
        for (int k = 0; k < kChannelsPerScanner; ++k) {
            const int held = out.DmxBuffer()[start + k];
            const std::string& caption = labels[k]->Caption();
            auto& excuse = label_excuse_[k];
            if (caption == std::to_string(held)) {
                excuse.reset();
                continue;
            }
            // The reset shows 255 while the buffer keeps the colour it restores.
            if (k == 4 && w.TimerReset.Enabled() && caption == "255") continue;
            // A move of slot 1 puts LiveValues into the buffer, not into the labels: where
            // they differ (a Blackout's shutter, a value an Apply refused) the label keeps
            // what was last shown until that channel is applied again.
            if (excuse && excuse->first == caption && excuse->second == held) continue;
            if (slot1_moved_ && held == out.LiveValues[k]) {
                excuse = std::make_pair(caption, held);
                continue;
            }
            return labels[k]->Name() + " shows '" + caption + "', DmxBuffer[" + std::to_string(start + k) + "] holds " +
                   std::to_string(held);
        }
        if (!playing) return {};
        for (int k = 0; k < kChannelsPerScanner; ++k) {
            const Control& monitor = *w.Find("Label" + std::to_string(42 + k));
            const int held = out.DmxBuffer()[start + k];
            if (monitor.Caption() != std::to_string(held))
                return "playing, " + monitor.Name() + " shows '" + monitor.Caption() + "', DmxBuffer[" +
                       std::to_string(start + k) + "] holds " + std::to_string(held);
        }
        if (w.Find("Label41")->Caption() != std::to_string(p.State.StepTime))
            return "playing, Label41 shows '" + w.Find("Label41")->Caption() + "' for a step of " +
                   std::to_string(p.State.StepTime) + " ms";
        return {};
    }

    std::string Report() const {
        std::ostringstream out;
        out << "seed " << seed_ << ", " << (events_ == 0 ? "start-up" : "event #" + std::to_string(events_ - 1)) << ": "
            << failure_ << "\n"
            << "again: LUMIROUTE_OPERATOR_SEED=" << seed_ << " LUMIROUTE_OPERATOR_EVENTS=" << std::max(events_, 1LL)
            << " lumiroute_soak_tests --gtest_filter='RandomOperator.*'\n"
            << "the last events:\n"
            << trail_.Text();
        return out.str();
    }

    const std::uint64_t seed_;
    const long long target_;
    Random random_;
    Files files_;
    std::unique_ptr<ProgramRig> rig_;
    std::vector<SpeedButton*> buttons_;
    std::vector<MenuItem*> menu_items_;
    Wire wire_;
    Trail trail_;
    long long events_ = 0;
    std::string failure_;
    bool editing_ = false;
    bool was_playing_ = false;     // after the last event
    SpinEdit* focused_ = nullptr;  // the address field with the keyboard focus
    bool slot1_moved_ = false;
    int modal_depth_ = 0;
    std::optional<RecordingDmx::Held> tick_hold_;
    Coverage coverage_;
    std::array<std::optional<std::pair<std::string, int>>, kChannelsPerScanner> label_excuse_{};
};

std::vector<std::uint64_t> Seeds() {
    if (const char* s = std::getenv("LUMIROUTE_OPERATOR_SEED")) return {std::strtoull(s, nullptr, 10)};
    return {std::begin(kSeeds), std::end(kSeeds)};
}

long long EventsPerSeed() {
    if (const char* n = std::getenv("LUMIROUTE_OPERATOR_EVENTS")) return std::strtoll(n, nullptr, 10);
    return kEventsPerSeed;
}

class RandomOperator : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(RandomOperator, KeepsEveryInvariant) {
    const long long events = EventsPerSeed();
    Operator op(GetParam(), events);
    const RunResult result = op.Run();
    ASSERT_TRUE(result.failure.empty()) << result.failure;
    const Coverage& c = result.coverage;
    std::printf(
        "random operator, seed %llu: %lld events; after %lld of them a scene played, after %lld one was being "
        "edited; %lld PLAY, %lld STOP; %lld step ticks, %lld of them against the frame held ahead; %lld slot 1 "
        "moves; %lld error boxes; %lld restarts\n",
        static_cast<unsigned long long>(GetParam()), result.events, c.playing, c.editing, c.play_starts, c.play_stops,
        c.step_ticks, c.held_frames_checked, c.slot1_moves, c.error_boxes, c.restarts);
    EXPECT_EQ(result.events, events);
    // What every seed reaches in its 125,000 events, with room for a change of the odds:
    // about a quarter of the least that one of the seeds above reached (20,379 events
    // playing, 36,930 editing, 265 PLAY, 233 stops, 4,375 ticks, 4,362 of them checked,
    // 4,155 moves, 1,413 error boxes, 94 restarts). A shorter run only reports them.
    if (events < kEventsPerSeed) return;
    const struct {
        const char* what;
        long long reached, least;
    } kReached[] = {
        {"events after which a scene played", c.playing, 5000},
        {"events after which a scene was being edited", c.editing, 9000},
        {"scenes started (PLAY)", c.play_starts, 60},
        {"scenes stopped", c.play_stops, 50},
        {"step ticks", c.step_ticks, 1000},
        {"ticks checked against the frame held ahead", c.held_frames_checked, 1000},
        {"moves of slot 1", c.slot1_moves, 1000},
        {"error boxes", c.error_boxes, 350},
        {"restarts of the program", c.restarts, 20},
    };
    for (const auto& r : kReached) EXPECT_GE(r.reached, r.least) << r.what;
}

INSTANTIATE_TEST_SUITE_P(, RandomOperator, ::testing::ValuesIn(Seeds()),
                         [](const ::testing::TestParamInfo<std::uint64_t>& seed) {
                             return "Seed_" + std::to_string(seed.param);
                         });

}  // namespace
}  // namespace lumiroute::testing
