// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/wav_file.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace lumiroute {

namespace {

std::uint32_t U32(const std::string& b, size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t U16(const std::string& b, size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace

bool ReadWav(const std::string& b, WavAudio& audio, std::string& error) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        error = "not a WAV file (no RIFF/WAVE header)";
        return false;
    }
    unsigned format = 0, channels = 0, bits = 0, rate = 0;
    bool have_format = false;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id = b.substr(at, 4);
        const std::uint64_t size = U32(b, at + 4);
        const size_t body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > b.size()) {
                error = "the WAV file's format chunk is cut short";
                return false;
            }
            format = U16(b, body);
            channels = U16(b, body + 2);
            rate = U32(b, body + 4);
            bits = U16(b, body + 14);
            // WAVE_FORMAT_EXTENSIBLE: the real format is the first word of its GUID.
            if (format == 0xFFFE && size >= 40 && body + 26 <= b.size()) format = U16(b, body + 24);
            have_format = true;
        } else if (id == "data") {
            if (!have_format) {
                error = "the WAV file has its data before its format";
                return false;
            }
            const bool pcm16 = format == 1 && bits == 16, float32 = format == 3 && bits == 32;
            if (!pcm16 && !float32) {
                error = "the WAV file holds format " + std::to_string(format) + " with " + std::to_string(bits) +
                        "-bit samples; 16-bit PCM or 32-bit float is read";
                return false;
            }
            if (channels == 0 || rate == 0) {
                error = "the WAV file names no channels or no rate";
                return false;
            }
            // A writer that streamed its file may leave the size unknown: read to the end.
            const size_t end = size > b.size() - body ? b.size() : body + size;
            const size_t frame = static_cast<size_t>(channels) * (bits / 8);
            const size_t frames = (end - body) / frame;
            audio.sample_rate = rate;
            audio.samples.assign(frames, 0.0f);
            for (size_t i = 0; i < frames; ++i) {
                float sum = 0.0f;
                for (unsigned c = 0; c < channels; ++c) {
                    const size_t p = body + i * frame + static_cast<size_t>(c) * (bits / 8);
                    if (pcm16) {
                        sum += static_cast<float>(static_cast<std::int16_t>(U16(b, p))) / 32768.0f;
                    } else {
                        const std::uint32_t word = U32(b, p);
                        float value;
                        std::memcpy(&value, &word, sizeof value);
                        sum += value;
                    }
                }
                audio.samples[i] = sum / static_cast<float>(channels);
            }
            return true;
        }
        at = body + size + (size & 1);  // chunks are padded to an even size
    }
    error = have_format ? "the WAV file has no data chunk" : "the WAV file has no format chunk";
    return false;
}

bool ReadWavFile(const std::string& path, WavAudio& audio, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!ReadWav(bytes.str(), audio, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace lumiroute
