// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/wav_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lumiroute {
namespace {

std::string Le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string Chunk(const std::string& id, const std::string& body, std::uint32_t size_field = 0xFFFFFFFF) {
    const std::uint32_t size = size_field == 0xFFFFFFFF ? static_cast<std::uint32_t>(body.size()) : size_field;
    return id + Le(size, 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string Fmt(unsigned format, unsigned channels, unsigned rate, unsigned bits, bool extensible = false) {
    const unsigned align = channels * bits / 8;
    std::string body = Le(extensible ? 0xFFFE : format, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) +
                       Le(align, 2) + Le(bits, 2);
    if (extensible) body += Le(22, 2) + Le(bits, 2) + Le(0, 4) + Le(format, 2) + std::string(14, 'g');
    return Chunk("fmt ", body);
}

std::string Riff(const std::string& chunks) {
    return "RIFF" + Le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

std::string Pcm16(const std::vector<std::int16_t>& v) {
    std::string s;
    for (auto x : v) s += Le(static_cast<std::uint16_t>(x), 2);
    return s;
}

std::string Float32(const std::vector<float>& v) {
    std::string s;
    for (float x : v) {
        std::uint32_t w;
        std::memcpy(&w, &x, 4);
        s += Le(w, 4);
    }
    return s;
}

TEST(WavFile, ReadsSamplesAsMonoFullScale) {
    struct Case {
        const char* name;
        std::string bytes;
        unsigned rate;
        std::vector<float> samples;
    } cases[] = {
        {"16-bit mono",
         Riff(Fmt(1, 1, 44100, 16) + Chunk("data", Pcm16({0, 16384, -32768, 32767}))),
         44100,
         {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}},
        // Stereo is averaged; a LIST chunk of odd size before the data is skipped with its pad byte.
        {"float stereo, extensible, odd chunk first",
         Riff(Fmt(3, 2, 48000, 32, true) + Chunk("LIST", "abc") + Chunk("data", Float32({1.0f, 0.0f, -0.5f, -0.25f}))),
         48000,
         {0.5f, -0.375f}},
        // A writer that streamed its output may leave the data size unknown: read to the end.
        {"data size past the end",
         Riff(Fmt(1, 1, 8000, 16) + Chunk("data", Pcm16({100, -100, 7}), 0xFFFFFFF0u)),
         8000,
         {100 / 32768.0f, -100 / 32768.0f, 7 / 32768.0f}},
        // A cut frame at the end is dropped, not read past.
        {"cut last frame",
         Riff(Fmt(1, 2, 8000, 16) + "data" + Le(6, 4) + Pcm16({1000, 3000, 5})),
         8000,
         {2000 / 32768.0f}},
    };
    for (const auto& c : cases) {
        WavAudio audio;
        std::string error;
        ASSERT_TRUE(ReadWav(c.bytes, audio, error)) << c.name << ": " << error;
        EXPECT_EQ(audio.sample_rate, c.rate) << c.name;
        ASSERT_EQ(audio.samples.size(), c.samples.size()) << c.name;
        for (size_t i = 0; i < c.samples.size(); ++i)
            EXPECT_FLOAT_EQ(audio.samples[i], c.samples[i]) << c.name << " " << i;
    }
}

TEST(WavFile, RefusesWhatItCannotRead) {
    const std::string data = Chunk("data", Pcm16({1, 2}));
    struct Case {
        std::string bytes;
        const char* says;
    } cases[] = {
        {"RIFX" + Riff(Fmt(1, 1, 8000, 16) + data).substr(4), "not a WAV file"},
        {"RIFF", "not a WAV file"},
        {Riff(Fmt(1, 1, 8000, 24) + data), "24-bit"},
        {Riff(Fmt(6, 1, 8000, 8) + data), "format 6"},
        {Riff(data + Fmt(1, 1, 8000, 16)), "data before its format"},
        {Riff(Fmt(1, 1, 8000, 16)), "no data chunk"},
        {Riff(Chunk("fmt ", "short")), "cut short"},
        {Riff(Fmt(1, 0, 8000, 16) + data), "no channels"},
    };
    for (const auto& c : cases) {
        WavAudio audio;
        std::string error;
        EXPECT_FALSE(ReadWav(c.bytes, audio, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    WavAudio audio;
    std::string error;
    EXPECT_FALSE(ReadWavFile("/nonexistent/lumiroute.wav", audio, error));
    EXPECT_NE(error.find("/nonexistent/lumiroute.wav"), std::string::npos) << error;
}

}  // namespace
}  // namespace lumiroute
