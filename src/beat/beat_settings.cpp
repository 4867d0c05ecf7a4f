// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/beat_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/message_text.h"

namespace lumiroute {

namespace {

std::optional<double> ParseNumber(std::string_view text) {
    text = TrimSetting(text);
    double value = 0.0;
    const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || at != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::pair<double, double>> ParseBpmRange(std::string_view text, std::string& problem) {
    text = TrimSetting(text);
    const std::size_t dash = text.find('-');
    const auto lo = dash == std::string_view::npos ? std::nullopt : ParseNumber(text.substr(0, dash));
    const auto hi = dash == std::string_view::npos ? std::nullopt : ParseNumber(text.substr(dash + 1));
    if (!lo || !hi) {
        problem = "expected LO-HI, two tempos in BPM";
        return std::nullopt;
    }
    if (*lo < 30.0 || *hi > 300.0 || *lo >= *hi) {
        problem = "the range must lie within 30-300 BPM, the lower first";
        return std::nullopt;
    }
    // Folding doubles or halves a tempo; a narrower range than an octave has tempos that
    // no doubling or halving brings into it.
    if (*lo * 2.0 > *hi) {
        problem = "the upper tempo must be at least twice the lower";
        return std::nullopt;
    }
    return std::pair{*lo, *hi};
}

BeatSettings ReadBeatSettings(Settings& settings) {
    BeatSettings s;
    const std::vector<SettingEntry> lines = settings.Declare({"beat_source", "audio_input", "bpm_range", "link"});
    std::string problems = settings.Problem().empty() ? "" : settings.Problem() + "\n";
    const BeatSettings defaults;
    auto bad = [&](const SettingEntry& line, const std::string& why, std::string_view fallback) {
        problems += line.origin + ": " + line.key + " = \"" + ShortForMessage(line.value) + "\": " + why + "; " +
                    std::string(fallback) + "\n";
    };
    for (const SettingEntry& line : lines) {
        if (line.key == "beat_source") {
            if (const auto kind = BeatSourceFromName(line.value)) {
                s.source = *kind;
            } else {
                s.source = defaults.source;
                bad(line, "expected tap, audio, link or midi", "tap is used");
            }
        } else if (line.key == "audio_input") {
            const bool printable = std::none_of(line.value.begin(), line.value.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
            });
            if (!line.value.empty() && printable) {
                s.audio_input = line.value;
            } else {
                s.audio_input = defaults.audio_input;
                bad(line, "expected the name of a sound server's source", "the default source is used");
            }
        } else if (line.key == "bpm_range") {
            std::string why;
            if (const auto range = ParseBpmRange(line.value, why)) {
                s.min_bpm = range->first;
                s.max_bpm = range->second;
            } else {
                s.min_bpm = defaults.min_bpm;
                s.max_bpm = defaults.max_bpm;
                bad(line, why, "70-180 is used");
            }
        } else if (line.key == "link") {
            if (line.value == "on" || line.value == "off") {
                s.link = line.value == "on";
            } else {
                s.link = defaults.link;
                bad(line, "expected on or off", "off is used");
            }
        }
    }
    if (!problems.empty()) problems.pop_back();
    s.problem = problems;
    return s;
}

}  // namespace lumiroute
