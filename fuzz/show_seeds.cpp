// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed shows of the show-file fuzzer into the folder given: the start-up
// show, one whose first 20 scenes hold 100 steps each, one at the edges of what a show
// holds, and the same shows with bytes beyond the image and cut short. Made from the
// format here rather than kept as files, so a change of the format changes the seeds.

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "show/show_data.h"

using lumiroute::LiveValuesRecord;
using lumiroute::ShowData;

namespace {

const LiveValuesRecord kStartValues{128, 128, 232, 0, 0, 245, 124, 76};

ShowData StartUpShow() {
    ShowData show;
    show.InitShowData(1000, kStartValues);
    return show;
}

// Scenes 1..20 of 100 steps, the times 00:10..21:90 and the values going round every
// range that a step's recall tells apart.
ShowData LongScenes() {
    ShowData show = StartUpShow();
    for (int s = 1; s <= 20; ++s) {
        show.Set(lumiroute::plSteps, 1, s, 100);
        for (int t = 1; t <= 100; ++t) {
            show.Set(lumiroute::plTime, t, s, 100 * (1 + (t * 7 + s) % 219));
            for (int k = 0; k < 8; ++k) show.Set(lumiroute::plPan + k, t, s, (t * 37 + s * 11 + k * 29) % 256);
        }
    }
    return show;
}

// Counts from 0 to 255, times from 0 to the largest, and every value on both sides of
// a boundary of the decoding; plane 9 beyond its first row holds what an older file
// might leave there.
ShowData Edges() {
    ShowData show = StartUpShow();
    const int counts[] = {0, 1, 2, 3, 99, 100, 101, 255, 2, 100, 0, 1, 50, 7, 100, 2, 99, 200, 2, 100};
    const std::int32_t times[] = {0, 1, 5, 99, 100, 101, 1000, 21900, 21999, 22000, 65535, INT32_MAX};
    const int values[] = {0,   1,   9,   10,  31,  32,  50,  51,  101, 102, 118, 119, 127, 128,
                          129, 130, 152, 153, 191, 192, 203, 204, 232, 233, 236, 240, 241, 244,
                          247, 248, 251, 255, 239, 240, 7,   8,   15,  16,  23,  24,  254, 253};
    constexpr int kValues = sizeof values / sizeof values[0];
    constexpr int kTimes = sizeof times / sizeof times[0];
    for (int s = 1; s <= 20; ++s) {
        show.Set(lumiroute::plSteps, 1, s, counts[s - 1]);
        for (int t = 1; t <= 100; ++t) {
            show.Set(lumiroute::plTime, t, s, times[(t + s) % kTimes]);
            for (int k = 0; k < 8; ++k) show.Set(lumiroute::plPan + k, t, s, values[(t * 3 + s + k * 5) % kValues]);
        }
    }
    for (int t = 2; t <= 100; ++t) show.Set(lumiroute::plSteps, t, 101 - t, t * 1000003);
    show.Set(lumiroute::plSteps, 100, 100, -1);
    return show;
}

bool Write(const std::string& path, const ShowData& show, long long extra) {
    auto image = std::make_unique<ShowData::Image>();
    show.WriteImage(*image);
    std::vector<char> bytes(image->begin(), image->end());
    if (extra < 0)
        bytes.resize(bytes.size() - static_cast<std::size_t>(-extra));
    else
        for (long long i = 0; i < extra; ++i) bytes.push_back(static_cast<char>(i * 29));
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: show_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const ShowData start = StartUpShow();
    const ShowData long_scenes = LongScenes();
    const ShowData edges = Edges();
    const bool ok = Write(folder + "/start-up.lrt", start, 0) && Write(folder + "/long-scenes.lrt", long_scenes, 0) &&
                    Write(folder + "/edges.lrt", edges, 0) && Write(folder + "/longer-file.lrt", edges, 37) &&
                    Write(folder + "/cut-short.lrt", long_scenes, -3);
    if (!ok) std::fprintf(stderr, "show_seeds: cannot write into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
