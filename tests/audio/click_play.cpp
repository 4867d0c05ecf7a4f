// SPDX-License-Identifier: GPL-3.0-or-later
// Plays a click track into a sink of the sound server in real time, and prints when
// each click sounds there on the steady clock (from the playback stream's own latency),
// so that a listener's beats can be held against the true clicks.
//
//   click_play SINK BPM SECONDS   -> "click T" per click, T in seconds
#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: click_play SINK BPM SECONDS\n");
        return 2;
    }
    const double bpm = std::atof(argv[2]), seconds = std::atof(argv[3]);
    constexpr unsigned kRate = 44100;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 1};
    pa_buffer_attr attr;
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &spec));
    int error = 0;
    pa_simple* s =
        pa_simple_new(nullptr, "click_play", PA_STREAM_PLAYBACK, argv[1], "clicks", &spec, nullptr, &attr, &error);
    if (!s) {
        std::fprintf(stderr, "click_play: %s\n", pa_strerror(error));
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const long total = static_cast<long>(seconds * kRate);
    const double period = 60.0 / bpm * kRate;
    const long first = kRate / 2;    // half a second of silence before the first click
    const long click = kRate / 200;  // 5 ms of a decaying 2 kHz tone
    auto sample = [&](long n) -> float {
        if (n < first) return 0.0f;
        const double k = std::floor((n - first) / period);
        const long into = n - first - static_cast<long>(std::llround(k * period));
        if (into < 0 || into >= click) return 0.0f;
        const double t = static_cast<double>(into) / kRate;
        return static_cast<float>(0.8 * std::exp(-t * 800.0) * std::sin(2 * M_PI * 2000.0 * t));
    };
    constexpr long kChunk = kRate / 200;
    std::vector<float> chunk(kChunk);
    long next_click = 0;
    for (long at = 0; at < total; at += kChunk) {
        for (long i = 0; i < kChunk; ++i) chunk[i] = at + i < total ? sample(at + i) : 0.0f;
        if (pa_simple_write(s, chunk.data(), chunk.size() * sizeof(float), &error) < 0) {
            std::fprintf(stderr, "click_play: %s\n", pa_strerror(error));
            return 1;
        }
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        const pa_usec_t latency = pa_simple_get_latency(s, &error);
        const long end = at + kChunk;  // the sample after the last one written sounds at now + latency
        for (;;) {
            const long c = first + static_cast<long>(std::llround(next_click * period));
            if (c >= end || c >= total) break;
            std::printf("click %.6f\n",
                        now + static_cast<double>(latency) / 1e6 - static_cast<double>(end - c) / kRate);
            ++next_click;
        }
    }
    pa_simple_drain(s, &error);
    pa_simple_free(s);
    return 0;
}
