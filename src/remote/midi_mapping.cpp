// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/midi_mapping.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <ostream>

#include "base/message_text.h"
#include "base/settings.h"
#include "remote/midi_profiles.h"
#include "remote/vocabulary.h"

namespace lumiroute::remote {

MidiMessage NoteOn(int channel, int note, int velocity) {
    return {{static_cast<std::uint8_t>(0x90 | ((channel - 1) & 0x0F)), static_cast<std::uint8_t>(note & 0x7F),
             static_cast<std::uint8_t>(velocity & 0x7F)}};
}

MidiMessage ControlChange(int channel, int number, int value) {
    return {{static_cast<std::uint8_t>(0xB0 | ((channel - 1) & 0x0F)), static_cast<std::uint8_t>(number & 0x7F),
             static_cast<std::uint8_t>(value & 0x7F)}};
}

std::string MidiBinding::Element() const {
    std::string s = (kind == Kind::Note ? "note " : "cc ") + std::to_string(channel) + " " + std::to_string(number);
    if (kind == Kind::CcPair) s += " " + std::to_string(second);
    return s;
}

std::filesystem::path MidiConfPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "lumiroute" / "midi.conf";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".config" / "lumiroute" / "midi.conf";
    return {};
}

namespace {

constexpr std::string_view kNone = "none";

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

std::optional<int> Number(std::string_view word, int min, int max) {
    int n = 0;
    const auto [at, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
    if (ec != std::errc() || at != word.data() + word.size() || n < min || n > max) return std::nullopt;
    return n;
}

bool PathWord(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    return std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-';
    });
}

// One line without its comment: a profile, a binding, nothing (blank), or why not.
struct Line {
    enum class What { Blank, Profile, Binding, Bad } what = What::Blank;
    std::string profile;
    MidiBinding binding;
    std::string why;
};

Line ReadLine(std::string_view raw) {
    Line line;
    const std::string_view text = TrimSetting(raw.substr(0, raw.find('#')));
    if (text.empty()) return line;
    line.what = Line::What::Bad;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        line.why = "expected \"note CH N = PATH\", \"cc CH N [M] = PATH\" or \"profile = NAME\"";
        return line;
    }
    const std::string_view left = TrimSetting(text.substr(0, equals));
    const std::string_view right = TrimSetting(text.substr(equals + 1));
    if (left == "profile") {
        if (FindMidiProfile(right) == nullptr) {
            std::string known;
            for (const MidiProfile& p : MidiProfiles()) known += (known.empty() ? "" : ", ") + p.name;
            line.why = "no such profile (known: " + known + ")";
            return line;
        }
        line.what = Line::What::Profile;
        line.profile = std::string(right);
        return line;
    }
    const std::vector<std::string_view> words = Words(left);
    MidiBinding& b = line.binding;
    if (words.size() < 3 || (words[0] != "note" && words[0] != "cc") || (words[0] == "note" && words.size() != 3) ||
        words.size() > 4) {
        line.why = "expected \"note CH N = PATH\" or \"cc CH N [M] = PATH\"";
        return line;
    }
    const auto channel = Number(words[1], 1, 16);
    if (!channel) {
        line.why = "the channel must be 1..16";
        return line;
    }
    const auto number = Number(words[2], 0, 127);
    const auto second = words.size() == 4 ? Number(words[3], 0, 127) : std::optional<int>(-1);
    if (!number || !second) {
        line.why = std::string(words[0] == "note" ? "the note" : "a CC") + " must be 0..127";
        return line;
    }
    if (*second == *number) {
        line.why = "a pair takes two different CCs";
        return line;
    }
    if (!PathWord(right)) {
        line.why = "expected a path of the remote's words (\"colour/3\", \"speed\") or \"none\"";
        return line;
    }
    b.kind = words[0] == "note" ? MidiBinding::Kind::Note
                                : (words.size() == 4 ? MidiBinding::Kind::CcPair : MidiBinding::Kind::Cc);
    b.channel = *channel;
    b.number = *number;
    b.second = *second;
    b.path = std::string(right);
    line.what = Line::What::Binding;
    return line;
}

// Whether two bindings take any message in common.
bool Overlap(const MidiBinding& a, const MidiBinding& b) {
    if (a.channel != b.channel) return false;
    const bool a_note = a.kind == MidiBinding::Kind::Note;
    if (a_note != (b.kind == MidiBinding::Kind::Note)) return false;
    auto has = [](const MidiBinding& x, int n) { return x.number == n || (x.second >= 0 && x.second == n); };
    return has(b, a.number) || (a.second >= 0 && has(b, a.second));
}

// `binding` into `bindings`, taking out every one it overlaps; the first of those keeps
// its place.
void Put(std::vector<MidiBinding>& bindings, const MidiBinding& binding) {
    std::optional<std::size_t> place;
    for (std::size_t k = 0; k < bindings.size();) {
        if (Overlap(bindings[k], binding)) {
            if (!place) {
                place = k;
                bindings[k] = binding;
                ++k;
            } else {
                bindings.erase(bindings.begin() + static_cast<std::ptrdiff_t>(k));
            }
        } else {
            ++k;
        }
    }
    if (!place) bindings.push_back(binding);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text = text.substr(end + 1);
    }
    return lines;
}

// The comment of a line, from its '#', and the blanks before it.
std::string_view CommentOf(std::string_view raw) {
    const std::size_t hash = raw.find('#');
    if (hash == std::string_view::npos) return {};
    std::size_t start = hash;
    while (start > 0 && (raw[start - 1] == ' ' || raw[start - 1] == '\t')) --start;
    std::string_view c = raw.substr(start);
    while (!c.empty() && c.back() == '\r') c.remove_suffix(1);
    return c;
}

}  // namespace

MidiMapping ParseMidiConf(std::string_view text, const std::string& file_name, std::ostream& err) {
    MidiMapping mapping;
    const std::vector<std::string_view> lines = SplitLines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Line line = ReadLine(lines[n]);
        switch (line.what) {
            case Line::What::Blank: break;
            case Line::What::Profile: mapping.profile = line.profile; break;
            case Line::What::Binding: Put(mapping.bindings, line.binding); break;
            case Line::What::Bad:
                err << file_name << ":" << n + 1 << ": \"" << ShortForMessage(TrimSetting(lines[n]))
                    << "\": " << line.why << "\n";
                break;
        }
    }
    return mapping;
}

std::string WriteMidiConf(const MidiMapping& mapping, std::string_view old_text) {
    std::vector<bool> written(mapping.bindings.size(), false);
    bool profile_written = mapping.profile.empty();
    std::vector<std::string> out;
    for (const std::string_view raw : SplitLines(old_text)) {
        const Line line = ReadLine(raw);
        switch (line.what) {
            case Line::What::Blank:
            case Line::What::Bad: out.emplace_back(raw); break;  // the reader's to mend
            case Line::What::Profile:
                if (profile_written) break;
                profile_written = true;
                out.push_back(line.profile == mapping.profile
                                  ? std::string(raw)
                                  : "profile = " + mapping.profile + std::string(CommentOf(raw)));
                break;
            case Line::What::Binding: {
                const std::string element = line.binding.Element();
                for (std::size_t k = 0; k < mapping.bindings.size(); ++k) {
                    if (written[k] || mapping.bindings[k].Element() != element) continue;
                    written[k] = true;
                    out.push_back(mapping.bindings[k].path == line.binding.path
                                      ? std::string(raw)
                                      : element + " = " + mapping.bindings[k].path + std::string(CommentOf(raw)));
                    break;
                }
                break;
            }
        }
    }
    if (!out.empty() && out.back().empty()) out.pop_back();  // the text's own last line end
    if (!profile_written) out.insert(out.begin(), "profile = " + mapping.profile);
    for (std::size_t k = 0; k < mapping.bindings.size(); ++k)
        if (!written[k]) out.push_back(mapping.bindings[k].Element() + " = " + mapping.bindings[k].path);
    std::string text;
    for (const std::string& l : out) text += l + "\n";
    return text;
}

MidiMapping ResolveMidiMapping(const MidiMapping& file) {
    MidiMapping resolved;
    resolved.profile = file.profile;
    if (const MidiProfile* profile = FindMidiProfile(file.profile)) {
        resolved.bindings = profile->mapping.bindings;
        resolved.default_led = profile->mapping.default_led;
        resolved.hello = profile->mapping.hello;
    } else {
        resolved.default_led = file.default_led;
        resolved.hello = file.hello;
    }
    for (const MidiBinding& b : file.bindings) Put(resolved.bindings, b);
    std::erase_if(resolved.bindings, [](const MidiBinding& b) { return b.path == kNone; });
    return resolved;
}

std::optional<std::string> LearnPathOf(const std::string& control_name) {
    const std::vector<Word>& words = Vocabulary();
    auto with = [&](WordShape shape) -> std::optional<std::string> {
        for (const Word& w : words) {
            if (w.shape != shape) continue;
            for (std::size_t k = 0; k < w.controls.size(); ++k) {
                if (w.controls[k] != control_name) continue;
                switch (shape) {
                    case WordShape::Group: return w.path + "/" + (w.names.empty() ? std::to_string(k + 1) : w.names[k]);
                    case WordShape::Pad: return std::string("pantilt");
                    case WordShape::Toggle:
                        if (k == 0) return w.path;
                        break;
                    default: return w.path;
                }
            }
        }
        return std::nullopt;
    };
    // A button of its own first; a group's button latches as the desk's click does, so
    // it comes before the strobe that is held.
    for (const WordShape shape :
         {WordShape::Button, WordShape::Group, WordShape::Bar, WordShape::Pad, WordShape::SceneList, WordShape::Toggle})
        if (auto path = with(shape)) return path;
    return std::nullopt;
}

// ---- MidiSession ----

struct MidiSession::Impl {
    // What each incoming message reaches: for each kind (0 note, 1 CC), channel and
    // number, the binding (index into resolved_.bindings, -1 none) and whether it is the
    // pair's second CC. A table, so that a flood costs a look-up a message.
    struct Slot {
        std::int16_t binding = -1;
        bool second = false;
    };
    std::array<std::array<std::array<Slot, 128>, 16>, 2> slots{};
    // Per binding: what a move or press needs to remember.
    struct State {
        bool level = false;  // the path takes a level (a bar, an axis)
        bool axes = false;   // a pair onto pantilt: pan and tilt
        bool down = false;   // a CC onto a button: pressed now
        int msb = 0;         // a 14-bit pair's last MSB
        bool lit = false;    // a lamp is shown on it
    };
    std::vector<State> states;
    // The lit bindings of each path the feed reports.
    std::map<std::string, std::vector<std::size_t>, std::less<>> lit_by_path;
    // LEDs of elements that are lit no more, to be sent dark.
    std::vector<MidiMessage> dark;
    bool hello_due = false;
    // The learn's memory: the first CC of a pantilt pair heard, and the level binding
    // just learned from a CC below 32, which its LSB (n + 32) may still make 14-bit.
    std::optional<std::pair<int, int>> first_cc;  // channel, number
    std::optional<MidiBinding> learned_msb;
};

namespace {

bool Truthy(const std::vector<Value>& values) {
    if (values.empty()) return false;
    const Value& v = values[0];
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i != 0;
    if (const auto* f = std::get_if<float>(&v)) return *f != 0.0F;
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    const auto& s = std::get<std::string>(v);
    return !s.empty() && s != "0";
}

// What a pad of `path` is lit by: its lamp in the feed, except for the buttons that
// only ever flash down under a click. PLAY and STOP are lit while a scene plays, the
// others that act once while they would take a press.
std::string LampPath(const std::string& path) {
    if (path == "play" || path == "stop") return "playing";
    for (const std::string_view once : {"step/", "steptime/", "edit", "exit", "end", "reset"})
        if (path.rfind(once, 0) == 0) return path + std::string(kEnabledSuffix);
    return path;
}

// The element's key in the LED coalescer.
std::string LedKey(const MidiBinding& b) { return (b.kind == MidiBinding::Kind::Note ? "n" : "c") + b.Element(); }

MidiMessage LedMessage(const MidiBinding& b, const MidiLed& led, bool on) {
    const int base = on ? led.channel : (led.off_channel != 0 ? led.off_channel : led.channel);
    const int channel = base != 0 ? base : b.channel;
    const int value = on ? led.on : led.off;
    return b.kind == MidiBinding::Kind::Note ? NoteOn(channel, b.number, value)
                                             : ControlChange(channel, b.number, value);
}

Change AsChange(const std::string& key, const MidiMessage& m) {
    Change c{key, {}};
    for (const std::uint8_t byte : m.bytes) c.values.emplace_back(static_cast<std::int32_t>(byte));
    return c;
}

}  // namespace

MidiSession::MidiSession(RemoteCore& core, MidiMapping file)
    : core_(core), file_(std::move(file)), impl_(std::make_unique<Impl>()) {
    Rebuild();
    listen_key_ = core_.Feed().Listen([this](const Change& change) {
        const auto it = impl_->lit_by_path.find(change.path);
        if (it == impl_->lit_by_path.end()) return;
        const bool on = Truthy(change.values);
        for (const std::size_t k : it->second) {
            const MidiBinding& b = resolved_.bindings[k];
            coalescer_.Add(AsChange(LedKey(b), LedMessage(b, b.led.value_or(resolved_.default_led), on)));
        }
    });
}

MidiSession::~MidiSession() { core_.Feed().Unlisten(listen_key_); }

void MidiSession::Rebuild() {
    // What was lit before and is no more goes dark.
    std::vector<MidiBinding> was_lit;
    for (std::size_t k = 0; k < impl_->states.size() && k < resolved_.bindings.size(); ++k)
        if (impl_->states[k].lit) was_lit.push_back(resolved_.bindings[k]);

    resolved_ = ResolveMidiMapping(file_);
    impl_->slots = {};
    impl_->states.assign(resolved_.bindings.size(), {});
    impl_->lit_by_path.clear();
    for (std::size_t k = 0; k < resolved_.bindings.size() && k < 0x7FFF; ++k) {
        const MidiBinding& b = resolved_.bindings[k];
        Impl::State& s = impl_->states[k];
        const int kind = b.kind == MidiBinding::Kind::Note ? 0 : 1;
        auto& table = impl_->slots[static_cast<std::size_t>(kind)][static_cast<std::size_t>(b.channel - 1)];
        table[static_cast<std::size_t>(b.number)] = {static_cast<std::int16_t>(k), false};
        if (b.second >= 0) table[static_cast<std::size_t>(b.second)] = {static_cast<std::int16_t>(k), true};
        s.axes = b.kind == MidiBinding::Kind::CcPair && b.path == "pantilt";
        s.level = core_.LevelRange(b.path).has_value();
        s.lit = b.kind != MidiBinding::Kind::CcPair && !s.level;
        if (s.lit) impl_->lit_by_path[LampPath(b.path)].push_back(k);
    }
    for (const MidiBinding& b : was_lit) {
        const bool still = std::any_of(resolved_.bindings.begin(), resolved_.bindings.end(), [&](const MidiBinding& r) {
            return LedKey(r) == LedKey(b) && impl_->lit_by_path.contains(LampPath(r.path));
        });
        if (!still) {
            // Quite dark, not a mapped pad's dim glow.
            MidiLed off = b.led.value_or(resolved_.default_led);
            off.off = 0;
            off.off_channel = 0;
            impl_->dark.push_back(LedMessage(b, off, false));
        }
    }
}

void MidiSession::QueueAll(Millis now) {
    (void)now;
    std::map<std::string, bool, std::less<>> on;
    for (const Change& c : core_.Feed().Snapshot())
        if (impl_->lit_by_path.contains(c.path)) on[c.path] = Truthy(c.values);
    for (const auto& [path, bindings] : impl_->lit_by_path)
        for (const std::size_t k : bindings) {
            const MidiBinding& b = resolved_.bindings[k];
            const auto it = on.find(path);
            const bool lit = it != on.end() && it->second;
            coalescer_.Add(AsChange(LedKey(b), LedMessage(b, b.led.value_or(resolved_.default_led), lit)));
        }
}

void MidiSession::Connect(Millis now) {
    impl_->hello_due = true;
    QueueAll(now);
}

void MidiSession::SetMapping(MidiMapping file, Millis now) {
    file_ = std::move(file);
    Rebuild();
    QueueAll(now);
}

std::optional<MidiSession::Millis> MidiSession::NextDue(Millis now) const {
    if (impl_->hello_due || !impl_->dark.empty()) return now;
    return coalescer_.NextDue(now);
}

std::vector<MidiMessage> MidiSession::Flush(Millis now) {
    std::vector<MidiMessage> out;
    if (impl_->hello_due) {
        out = resolved_.hello;
        impl_->hello_due = false;
    }
    // A dark LED whose element is lit again in this update goes out only as lit.
    std::vector<Change> taken = coalescer_.Take(now);
    for (MidiMessage& m : impl_->dark) {
        const bool relit = std::any_of(taken.begin(), taken.end(), [&](const Change& c) {
            return c.values.size() == 3 && std::get<std::int32_t>(c.values[1]) == m.bytes[1] &&
                   (std::get<std::int32_t>(c.values[0]) & 0xF0) == (m.bytes[0] & 0xF0);
        });
        if (!relit) out.push_back(std::move(m));
    }
    impl_->dark.clear();
    for (const Change& c : taken) {
        MidiMessage m;
        for (const Value& v : c.values) m.bytes.push_back(static_cast<std::uint8_t>(std::get<std::int32_t>(v)));
        out.push_back(std::move(m));
    }
    return out;
}

void MidiSession::Arm(const std::string& path) {
    armed_ = path;
    impl_->first_cc.reset();
    impl_->learned_msb.reset();
}

void MidiSession::Disarm() {
    armed_.reset();
    impl_->first_cc.reset();
}

void MidiSession::Remove(std::size_t index, Millis now) {
    if (index >= resolved_.bindings.size()) return;
    const MidiBinding gone = resolved_.bindings[index];
    std::erase_if(file_.bindings, [&](const MidiBinding& b) { return Overlap(b, gone); });
    const MidiMapping again = ResolveMidiMapping(file_);
    if (std::any_of(again.bindings.begin(), again.bindings.end(),
                    [&](const MidiBinding& b) { return Overlap(b, gone); })) {
        MidiBinding none = gone;
        none.path = std::string(kNone);
        none.led.reset();
        file_.bindings.push_back(none);
    }
    Rebuild();
    QueueAll(now);
    if (OnMappingChanged) OnMappingChanged();
}

namespace {

MidiBinding Learned(MidiBinding::Kind kind, int channel, int number, const std::string& path) {
    return {kind, channel, number, -1, path, std::nullopt};
}

}  // namespace

// Whether the message went to the learn.
bool MidiSession::LearnFrom(std::uint8_t status, int channel, int number, Receipt& receipt, Millis now) {
    const std::uint8_t type = status & 0xF0;
    const bool cc = type == 0xB0;
    // The LSB that follows a 14-bit control's MSB, just learned: the pair it is.
    if (!armed_ && impl_->learned_msb) {
        const MidiBinding msb = *impl_->learned_msb;
        impl_->learned_msb.reset();
        if (cc && channel == msb.channel && number == msb.number + 32) {
            MidiBinding pair = msb;
            pair.kind = MidiBinding::Kind::CcPair;
            pair.second = number;
            Put(file_.bindings, pair);
            Rebuild();
            QueueAll(now);
            if (OnMappingChanged) OnMappingChanged();
            return true;
        }
        return false;
    }
    if (!armed_) return false;
    if (!cc && type != 0x90) return type == 0x80;  // a release while armed teaches nothing
    const std::string path = *armed_;
    const bool axes = path == "pantilt";
    std::optional<MidiBinding> made;
    if (axes) {
        if (!cc) return true;
        if (!impl_->first_cc) {
            impl_->first_cc = {channel, number};
            return true;
        }
        const auto [first_channel, first] = *impl_->first_cc;
        if (first_channel != channel || first == number) return true;  // the same fader moving on
        made = MidiBinding{MidiBinding::Kind::CcPair, channel, first, number, path, std::nullopt};
    } else {
        made = Learned(cc ? MidiBinding::Kind::Cc : MidiBinding::Kind::Note, channel, number, path);
        if (cc && number < 32 && core_.LevelRange(path)) impl_->learned_msb = made;
    }
    Put(file_.bindings, *made);
    armed_.reset();
    impl_->first_cc.reset();
    ++receipt.learned;
    Rebuild();
    QueueAll(now);
    if (OnMappingChanged) OnMappingChanged();
    return true;
}

MidiSession::Receipt MidiSession::Receive(const MidiMessage& message, Millis now) {
    return Receive(std::span<const MidiMessage>(&message, 1), now);
}

MidiSession::Receipt MidiSession::Receive(std::span<const MidiMessage> batch, Millis now) {
    Receipt receipt;
    // Level moves wait for the end of the batch or the next press, each path with its
    // latest value only: a flood of fader moves runs a handful of commands.
    std::vector<Command> moves;
    auto tell = [&receipt](const Reply& reply) {
        if (reply.Ok()) {
            ++receipt.run;
        } else {
            ++receipt.refused;
            receipt.reason = reply.reason;
        }
    };
    auto run_moves = [&] {
        for (const Command& c : moves) tell(core_.Run(c));
        moves.clear();
    };
    auto move = [&moves](std::string path, std::vector<Value> args) {
        for (Command& c : moves)
            if (c.path == path) {
                c.args = std::move(args);
                return;
            }
        moves.push_back({std::move(path), std::move(args)});
    };
    auto press = [&](const std::string& path, bool down) {
        run_moves();
        tell(core_.Run(Command{path, {std::int32_t{down ? 1 : 0}}}));
    };

    for (const MidiMessage& m : batch) {
        if (m.bytes.size() < 3 || m.bytes[0] < 0x80 || m.bytes[0] >= 0xF0) {
            ++receipt.unmapped;
            continue;
        }
        const std::uint8_t status = m.bytes[0];
        const std::uint8_t type = status & 0xF0;
        const int channel = (status & 0x0F) + 1;
        const int number = m.bytes[1] & 0x7F;
        const int value = m.bytes[2] & 0x7F;
        if (type != 0x80 && type != 0x90 && type != 0xB0) {
            ++receipt.unmapped;
            continue;
        }
        if ((armed_ || impl_->learned_msb) && LearnFrom(status, channel, number, receipt, now)) continue;
        const bool note = type != 0xB0;
        const Impl::Slot slot =
            impl_->slots[note ? 0 : 1][static_cast<std::size_t>(channel - 1)][static_cast<std::size_t>(number)];
        if (slot.binding < 0) {
            ++receipt.unmapped;
            continue;
        }
        const auto k = static_cast<std::size_t>(slot.binding);
        const MidiBinding& b = resolved_.bindings[k];
        Impl::State& s = impl_->states[k];
        if (note) {
            const bool down = type == 0x90 && value > 0;  // Note On at velocity 0 is a Note Off
            if (s.level) {
                if (down) move(b.path, {static_cast<float>(value) / 127.0F});
            } else {
                press(b.path, down);
            }
            continue;
        }
        if (s.axes) {
            move(slot.second ? "tilt" : "pan", {static_cast<float>(value) / 127.0F});
        } else if (b.kind == MidiBinding::Kind::CcPair) {
            // A 14-bit pair: the MSB alone moves at once (its LSB 0), the LSB refines it.
            int fine = 0;
            if (slot.second) {
                fine = (s.msb << 7) | value;
            } else {
                s.msb = value;
                fine = value << 7;
            }
            if (s.level) move(b.path, {static_cast<float>(fine) / 16383.0F});
        } else if (s.level) {
            move(b.path, {static_cast<float>(value) / 127.0F});
        } else {
            const bool down = value >= 64;
            if (down != s.down) {
                s.down = down;
                press(b.path, down);
            }
        }
    }
    run_moves();
    return receipt;
}

}  // namespace lumiroute::remote
