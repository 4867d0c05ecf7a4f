// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The beat analysis of a mono stream: aubio's tempo tracker, fed one hop at a time,
// with its lag taken out. The sound server's thread (in the audio module) and the
// offline tool (fed from files at full speed) run the same code, so that what a file
// scores is what the program hears. Built only where aubio is found, outside the beat
// layer: the program itself never links aubio.

#include <cstdint>
#include <memory>

namespace lumiroute {

struct AnalysedBeat {
    // The sample of the stream (counted from its first, 0) at which the beat sounded:
    // aubio's position less the delay of its window and peak picking, so not the
    // sample at which it was found.
    double sample = 0.0;
    double bpm = 0.0;
    double confidence = 0.0;
};

class BeatAnalysis {
public:
    static constexpr unsigned kHop = 256;
    static constexpr unsigned kWindow = 1024;

    // Throws std::runtime_error when aubio refuses the rate.
    explicit BeatAnalysis(unsigned sample_rate);
    ~BeatAnalysis();
    BeatAnalysis(const BeatAnalysis&) = delete;
    BeatAnalysis& operator=(const BeatAnalysis&) = delete;

    // Feeds the next kHop samples; true when a beat was found in them, with `beat` set.
    bool Feed(const float* hop, AnalysedBeat& beat);

    // The samples by which a beat is found after it sounds, at the least: the lag
    // taken out of AnalysedBeat::sample.
    double LagSamples() const { return lag_samples_; }
    unsigned SampleRate() const { return sample_rate_; }
    std::int64_t SamplesFed() const { return fed_; }

private:
    struct Aubio;
    std::unique_ptr<Aubio> aubio_;
    unsigned sample_rate_;
    double lag_samples_;
    std::int64_t fed_ = 0;
    std::int64_t last_sound_ = -1;  // the end of the latest hop above the silence threshold
};

}  // namespace lumiroute
