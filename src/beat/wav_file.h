// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small WAV reader for the offline beat analysis: RIFF/WAVE with 16-bit PCM or
// 32-bit float samples (plain or WAVE_FORMAT_EXTENSIBLE), channels averaged to mono.

#include <string>
#include <vector>

namespace lumiroute {

struct WavAudio {
    unsigned sample_rate = 0;
    std::vector<float> samples;  // mono, full scale ±1
};

// False with a one-line reason in `error` for a file that is not such a WAV.
bool ReadWav(const std::string& bytes, WavAudio& audio, std::string& error);
bool ReadWavFile(const std::string& path, WavAudio& audio, std::string& error);

}  // namespace lumiroute
