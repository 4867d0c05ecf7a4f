// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/beat_line.h"

namespace lumiroute {

std::optional<BeatLine> FitBeatLine(std::span<const BeatPoint> points) {
    if (points.size() < 2) return std::nullopt;
    const double n = static_cast<double>(points.size());
    double mean_beat = 0.0;
    double mean_time = 0.0;
    for (const BeatPoint& p : points) {
        mean_beat += p.beat;
        mean_time += p.time;
    }
    mean_beat /= n;
    mean_time /= n;
    double sxx = 0.0;
    double sxy = 0.0;
    for (const BeatPoint& p : points) {
        sxx += (p.beat - mean_beat) * (p.beat - mean_beat);
        sxy += (p.beat - mean_beat) * (p.time - mean_time);
    }
    if (!(sxx > 0.0) || !(sxy > 0.0)) return std::nullopt;
    const double period = sxy / sxx;
    return BeatLine{period, mean_time - period * mean_beat};
}

}  // namespace lumiroute
