// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/audio_analysis.h"

#include <aubio/aubio.h>

#include <cmath>
#include <stdexcept>

namespace lumiroute {

namespace {

// aubio_tempo_get_last already names the sample at which the beat's onset entered the
// window, not the later hop at which it was found: on click tracks (beat_offline against
// the clicks' own times, 70..180 BPM) its median error is within a millisecond. This is
// what remains to take out.
constexpr double kLagSamples = 0.0;

// aubio drops a beat that falls on a hop whose level is below its silence threshold,
// which a beat between the sparse sounds of a click track or a drum pattern does on
// digital silence. The analysis calls it silence when no hop of the last 1.5 s was above
// aubio's threshold: long enough for the gaps of a sparse pattern down to 40 BPM, short
// enough that the beats stop soon after the music.
constexpr double kSilenceDb = -90.0;
constexpr double kSilenceSeconds = 1.5;
// Keeps aubio's own test from ever seeing a silent hop: it tests for exact zeros, and a
// constant changes no spectral flux.
constexpr float kOffset = 1e-6f;

}  // namespace

struct BeatAnalysis::Aubio {
    aubio_tempo_t* tempo = nullptr;
    fvec_t* in = nullptr;
    fvec_t* out = nullptr;
    ~Aubio() {
        if (tempo) del_aubio_tempo(tempo);
        if (in) del_fvec(in);
        if (out) del_fvec(out);
    }
};

BeatAnalysis::BeatAnalysis(unsigned sample_rate)
    : aubio_(std::make_unique<Aubio>()), sample_rate_(sample_rate), lag_samples_(kLagSamples) {
    aubio_->tempo = new_aubio_tempo("default", kWindow, kHop, sample_rate);
    if (aubio_->tempo) aubio_tempo_set_silence(aubio_->tempo, -1000.0f);
    aubio_->in = new_fvec(kHop);
    aubio_->out = new_fvec(2);
    if (!aubio_->tempo || !aubio_->in || !aubio_->out)
        throw std::runtime_error("aubio cannot track beats at " + std::to_string(sample_rate) + " Hz");
}

BeatAnalysis::~BeatAnalysis() = default;

bool BeatAnalysis::Feed(const float* hop, AnalysedBeat& beat) {
    double energy = 0.0;
    for (unsigned i = 0; i < kHop; ++i) {
        aubio_->in->data[i] = hop[i] + kOffset;
        energy += static_cast<double>(hop[i]) * hop[i];
    }
    aubio_tempo_do(aubio_->tempo, aubio_->in, aubio_->out);
    fed_ += kHop;
    if (energy > 0.0 && 10.0 * std::log10(energy / kHop) >= kSilenceDb) last_sound_ = fed_;
    if (aubio_->out->data[0] == 0.0f) return false;
    if (last_sound_ < 0 || static_cast<double>(fed_ - last_sound_) > kSilenceSeconds * sample_rate_) return false;
    beat.sample = static_cast<double>(aubio_tempo_get_last(aubio_->tempo)) - lag_samples_;
    if (beat.sample < 0.0) beat.sample = 0.0;
    beat.bpm = aubio_tempo_get_bpm(aubio_->tempo);
    beat.confidence = aubio_tempo_get_confidence(aubio_->tempo);
    return true;
}

}  // namespace lumiroute
