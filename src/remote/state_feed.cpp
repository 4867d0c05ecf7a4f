#include "remote/state_feed.h"

#include <charconv>

#include "panel/scanner.h"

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

}  // namespace

StateFeed::StateFeed(MainWindow& window) : window_(window) {
    MainWindow& w = window;
    auto button = [&w](const std::string& name) { return &w.Get<SpeedButton>(name); };
    auto control = [&w](const std::string& name) { return &w.Get<Control>(name); };
    auto bar = [&w](const std::string& name) { return &w.Get<ScrollBar>(name); };

    // ---- pad ----
    Shape* beam = &w.Beam1;
    Add("pan", [beam] { return std::vector<Value>{beam->Left() - kPadLeft}; }, {beam});
    Add("tilt", [beam] { return std::vector<Value>{beam->Top() - kPadTop}; }, {beam});
    Add("pantilt", [beam] { return std::vector<Value>{beam->Left() - kPadLeft, beam->Top() - kPadTop}; }, {beam});

    // A group of buttons: the number of the one down (0: none), and a lamp each.
    auto group = [this](const std::string& path, const std::vector<SpeedButton*>& buttons) {
        std::vector<Control*> sources(buttons.begin(), buttons.end());
        Add(
            path,
            [buttons] {
                for (std::size_t k = 0; k < buttons.size(); ++k)
                    if (buttons[k]->Down()) return std::vector<Value>{static_cast<std::int32_t>(k + 1)};
                return std::vector<Value>{std::int32_t{0}};
            },
            sources);
        for (std::size_t k = 0; k < buttons.size(); ++k) {
            SpeedButton* b = buttons[k];
            Add(path + "/" + std::to_string(k + 1), [b] { return std::vector<Value>{Lamp(*b)}; }, {b});
        }
    };
    // A group whose buttons have names: the name of the one down ("": none), and a lamp each.
    auto named = [this](const std::string& path, const std::vector<std::pair<std::string, SpeedButton*>>& buttons) {
        std::vector<Control*> sources;
        sources.reserve(buttons.size());
        for (const auto& [name, b] : buttons) sources.push_back(b);
        Add(
            path,
            [buttons] {
                for (const auto& [name, b] : buttons)
                    if (b->Down()) return std::vector<Value>{name};
                return std::vector<Value>{std::string()};
            },
            sources);
        for (const auto& [name, b] : buttons) {
            SpeedButton* lamp = b;
            Add(std::string(path).append("/").append(name), [lamp] { return std::vector<Value>{Lamp(*lamp)}; }, {lamp});
        }
    };
    auto lamp = [this](const std::string& path, SpeedButton* b) {
        Add(path, [b] { return std::vector<Value>{Lamp(*b)}; }, {b});
    };
    auto position = [this](const std::string& path, ScrollBar* b) {
        Add(path, [b] { return std::vector<Value>{b->Position()}; }, {b});
    };
    auto caption = [this](const std::string& path, Control* c) {
        Add(path, [c] { return std::vector<Value>{CaptionValue(*c)}; }, {c});
    };
    auto enabled = [this](const std::string& path, Control* c) {
        std::vector<Control*> sources;
        for (Control* up = c; up != nullptr; up = up->Parent()) sources.push_back(up);
        Add(
            path, [c] { return std::vector<Value>{c->EffectivelyEnabled()}; }, sources);
    };

    // ---- speed ----
    position("speed", bar("VeloBar1"));
    lamp("speed/norm", button("SpeedButNorm"));
    lamp("speed/low", button("SpeedButLow"));
    lamp("speed/med", button("SpeedButMed"));
    lamp("speed/fast", button("SpeedButFast"));

    // ---- colour ----
    std::vector<SpeedButton*> full, half;
    for (int k = 1; k <= 8; ++k) {
        full.push_back(button("VFarbe" + std::to_string(k)));
        half.push_back(button("HFarbe" + std::to_string(k)));
    }
    group("colour", full);
    group("halfcolour", half);
    lamp("colourscroll", button("FarbDurchlauf"));
    position("colourscroll/speed", bar("BarColorScroll"));

    // ---- gobo, rotation ----
    std::vector<SpeedButton*> gobos;
    for (int k = 1; k <= 7; ++k) gobos.push_back(button("Gobo" + std::to_string(k) + "But"));
    group("gobo", gobos);
    named("rotation",
          {{"left", button("RotLinksBut")}, {"stop", button("RotStopBut")}, {"right", button("RotRechtsBut")}});
    position("rotation/left/speed", bar("RotLinksBar"));
    position("rotation/right/speed", bar("RotRechtsBar"));

    // ---- shutter, strobe ----
    // One group: open, closed and strobe; a flash leaves "closed" down. Strobe's lamp is
    // "strobe", which also switches it.
    SpeedButton* shut_open = button("ShutOpenBut");
    SpeedButton* shut_closed = button("ShutCloseBut");
    SpeedButton* strobe = button("StrobeBut");
    Add("shutter",
        [=] {
            const char* name = shut_open->Down()     ? "open"
                               : shut_closed->Down() ? "closed"
                               : strobe->Down()      ? "strobe"
                                                     : "";
            return std::vector<Value>{std::string(name)};
        },
        {shut_open, shut_closed, strobe});
    lamp("shutter/open", shut_open);
    lamp("shutter/closed", shut_closed);
    lamp("strobe", strobe);
    position("strobe/speed", bar("ShutterBar"));

    // ---- effect ----
    group("effect",
          {button("EffOpen"), button("EffFloodBut"), button("EffArtBut"), button("EffDayBut"), button("EffPrismBut")});

    // ---- the live values as their labels show them, and the monitor row ----
    const char* values[][2] = {{"pan", "LabelPan"},          {"tilt", "LabelTilt"}, {"speed", "LabelSpeed"},
                               {"gobo", "LabelGobo"},        {"colour", "Label14"}, {"shutter", "Label34"},
                               {"rotation", "LabelGoboRot"}, {"effect", "Label35"}};
    for (const auto& [path, name] : values) caption(std::string("value/") + path, control(name));
    const char* monitor[][2] = {{"time", "Label41"},    {"pan", "Label42"},      {"tilt", "Label43"},
                                {"speed", "Label44"},   {"gobo", "Label45"},     {"colour", "Label46"},
                                {"shutter", "Label47"}, {"rotation", "Label48"}, {"effect", "Label49"}};
    for (const auto& [path, name] : monitor) caption(std::string("monitor/") + path, control(name));

    // ---- scene setter ----
    auto* scenes = &w.Get<ComboBox>("ComboBoxShow");
    Add("scene", [scenes] { return std::vector<Value>{scenes->ItemIndex() + 1}; }, {scenes});
    for (int k = 1; k <= static_cast<int>(scenes->Items().size()); ++k)
        Add("scene/" + std::to_string(k),
            [scenes, k] { return std::vector<Value>{std::int32_t{scenes->ItemIndex() + 1 == k ? 1 : 0}}; }, {scenes});
    // Playing means TimerSteps runs, and exactly then STOP is enabled.
    Control* stop = button("BtnStop");
    Add("playing", [stop] { return std::vector<Value>{stop->Enabled()}; }, {stop});
    caption("step", control("StaticLabelSteps"));
    caption("steps", control("Label50"));
    caption("steptime", control("StaticTime"));
    enabled("play/enabled", button("BtnPlay"));
    enabled("stop/enabled", stop);
    enabled("edit/enabled", button("BtnEdit"));
    enabled("exit/enabled", button("BtnExit"));
    enabled("end/enabled", button("BtnEnd"));
    // The whole window takes no input while a scanner reset runs.
    Add("locked", [&w] { return std::vector<Value>{!w.Form1.Enabled()}; }, {&w.Form1});

    for (Entry& e : entries_) e.last = e.read();
    for (auto& [source, indexes] : by_source_) {
        Control* c = source;
        watch_keys_[c] = c->AddWatcher([this](Control& changed) { SourceChanged(changed); });
    }
}

StateFeed::~StateFeed() {
    for (auto& [source, key] : watch_keys_) source->RemoveWatcher(key);
}

void StateFeed::Add(std::string path, std::function<std::vector<Value>()> read, const std::vector<Control*>& sources) {
    entries_.push_back({std::move(path), std::move(read), {}});
    for (Control* c : sources) by_source_[c].push_back(entries_.size() - 1);
}

void StateFeed::SourceChanged(Control& source) {
    const auto it = by_source_.find(&source);
    if (it == by_source_.end()) return;
    for (std::size_t index : it->second) {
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
    for (const Entry& e : entries_) out.push_back({e.path, e.read()});
    return out;
}

std::vector<std::string> StateFeed::Paths() const {
    std::vector<std::string> out;
    for (const Entry& e : entries_) out.push_back(e.path);
    return out;
}

int StateFeed::Listen(Listener listener) {
    listeners_.emplace_back(++next_listener_, std::move(listener));
    return next_listener_;
}

void StateFeed::Unlisten(int key) {
    std::erase_if(listeners_, [key](const auto& l) { return l.first == key; });
}

}  // namespace lumiroute::remote
