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

namespace {

const char* const kHelp =
    "usage: beat_offline [--tempo] FILE.wav\n"
    "Runs Lumiroute's beat analysis (aubio's tempo tracker, hop 256, window 1024, its lag\n"
    "taken out) on a mono WAV file (16-bit PCM or 32-bit float; more channels are mixed)\n"
    "and prints one line per beat: the time in seconds at which it sounded.\n"
    "  --tempo   add aubio's tempo (BPM) and confidence to each line\n"
    "  --help    this text\n";

}  // namespace

int main(int argc, char** argv) {
    bool tempo = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--tempo") {
            tempo = true;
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
        std::vector<float> block(hop);
        for (size_t at = 0; at < audio.samples.size(); at += hop) {
            const size_t n = std::min(hop, audio.samples.size() - at);
            std::fill(block.begin(), block.end(), 0.0f);
            std::memcpy(block.data(), audio.samples.data() + at, n * sizeof(float));
            lumiroute::AnalysedBeat beat;
            if (!analysis.Feed(block.data(), beat)) continue;
            const double seconds = beat.sample / audio.sample_rate;
            if (tempo)
                std::printf("%.6f %.3f %.3f\n", seconds, beat.bpm, beat.confidence);
            else
                std::printf("%.6f\n", seconds);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "beat_offline: %s: %s\n", file.c_str(), e.what());
        return 1;
    }
    return 0;
}
