// SPDX-License-Identifier: GPL-3.0-or-later
// The program's beat analysis fed from a WAV file at full speed: one line per beat, the
// time in seconds at which it sounded in the file (the analysis lag taken out, as the
// program does), as aubiotrack prints them, for scoring with mir_eval.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "beat/audio_analysis.h"
#include "beat/wav_file.h"
#ifdef LUMIROUTE_HAVE_BEAT_SOURCES
#include <cmath>

#include "beat/beat_clock.h"
#include "beat/beat_sources.h"
#endif

namespace {

const char* const kHelp =
    "usage: beat_offline [OPTION] FILE.wav\n"
    "Runs Lumiroute's beat analysis (aubio's tempo tracker, hop 256, window 1024, its lag\n"
    "taken out) on a mono WAV file (16-bit PCM or 32-bit float; more channels are mixed)\n"
    "and prints one line per beat: the time in seconds at which it sounded.\n"
    "  --tempo   add aubio's tempo (BPM) and confidence to each line\n"
#ifdef LUMIROUTE_HAVE_BEAT_SOURCES
    "  --clock   print instead the beats of the program's beat clock, fed by the audio\n"
    "            rules with these beats and the input's level every 100 ms as the\n"
    "            program feeds it: what a scene playing in beats would step on, each\n"
    "            printed once it was due (none before the rules first locked)\n"
#endif

    "  --help    this text\n";

}  // namespace

int main(int argc, char** argv) {
    bool tempo = false, clock = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--tempo") {
            tempo = true;
#ifdef LUMIROUTE_HAVE_BEAT_SOURCES
        } else if (arg == "--clock") {
            clock = true;
#endif
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "beat_offline: unknown option %s\n%s", arg.c_str(), kHelp);
            return 2;
        } else if (file.empty()) {
            file = arg;
        } else {
            std::fputs(kHelp, stderr);
            return 2;
        }
    }
    if (file.empty()) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    lumiroute::WavAudio audio;
    std::string error;
    if (!lumiroute::ReadWavFile(file, audio, error)) {
        std::fprintf(stderr, "beat_offline: %s\n", error.c_str());
        return 1;
    }
    try {
        lumiroute::BeatAnalysis analysis(audio.sample_rate);
        const size_t hop = lumiroute::BeatAnalysis::kHop;
#ifdef LUMIROUTE_HAVE_BEAT_SOURCES
        const double ms_per_sample = 1000.0 / audio.sample_rate;
        lumiroute::BeatClock beat_clock;
        lumiroute::BeatSources sources(beat_clock);
        sources.Choose(lumiroute::BeatSourceKind::Audio, 0.0);
        bool locked = false;
        double printed = -1e300;  // the clock's latest beat printed (ms)
        double level_sum = 0.0;
        size_t level_count = 0;
#endif
        std::vector<float> block(hop);
        for (size_t at = 0; at < audio.samples.size(); at += hop) {
            const size_t n = std::min(hop, audio.samples.size() - at);
            std::fill(block.begin(), block.end(), 0.0f);
            std::memcpy(block.data(), audio.samples.data() + at, n * sizeof(float));
            lumiroute::AnalysedBeat beat;
            const bool found = analysis.Feed(block.data(), beat);
            const double seconds = beat.sample / audio.sample_rate;
            if (!clock) {
                if (!found) continue;
                if (tempo)
                    std::printf("%.6f %.3f %.3f\n", seconds, beat.bpm, beat.confidence);
                else
                    std::printf("%.6f\n", seconds);
                continue;
            }
#ifdef LUMIROUTE_HAVE_BEAT_SOURCES
            // The hop has been heard in full: that is when the program would learn of it.
            const double prev = static_cast<double>(at) * ms_per_sample;
            const double now = static_cast<double>(at + hop) * ms_per_sample;
            if (found) {
                lumiroute::BeatReport report;
                report.kind = lumiroute::BeatReport::Beat;
                report.steady_ns = static_cast<std::int64_t>(seconds * 1e9);
                report.bpm = beat.bpm;
                report.confidence = beat.confidence;
                sources.Report(lumiroute::BeatSourceKind::Audio, report, seconds * 1000.0);
            }
            for (size_t i = 0; i < hop; ++i) level_sum += static_cast<double>(block[i]) * block[i];
            level_count += hop;
            if (level_count >= audio.sample_rate / 10) {
                lumiroute::BeatReport report;
                report.kind = lumiroute::BeatReport::Level;
                const double rms = std::sqrt(level_sum / static_cast<double>(level_count));
                report.value = rms > 1e-6 ? 20.0 * std::log10(rms) : -120.0;
                report.steady_ns = static_cast<std::int64_t>(now * 1e6);
                sources.Report(lumiroute::BeatSourceKind::Audio, report, now);
                level_sum = 0.0;
                level_count = 0;
            }
            sources.Elapse(now);
            if (sources.GetState() == lumiroute::BeatSources::State::Locked) locked = true;
            if (!locked) continue;
            // Each beat of the clock that fell due in this hop, once: a clock moved back
            // does not step twice.
            for (double b = std::ceil(beat_clock.BeatAt(prev)); beat_clock.TimeOfBeat(b) <= now; b += 1.0) {
                const double t = beat_clock.TimeOfBeat(b);
                if (t <= prev || t <= printed + beat_clock.BeatLength() / 2) continue;
                std::printf("%.6f\n", t / 1000.0);
                printed = t;
            }
#endif
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "beat_offline: %s: %s\n", file.c_str(), e.what());
        return 1;
    }
    return 0;
}
