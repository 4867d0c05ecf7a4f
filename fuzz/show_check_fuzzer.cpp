// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a show file, straight through the reader that Open uses and the show's
// decoding, without a program around them, so that a run tries many files a second. A
// file is taken exactly when it holds a whole show and every element is one that a
// show can hold; a taken show, decoded and encoded again, gives the file's first
// 400,000 bytes back, every one of them; a refused one says so with the program's text.
//
// An input of half a show or more is the file itself (the seeds are whole shows). A
// shorter one is an edit of the start-up show's file, so that the fuzzer need not carry
// 400,000 bytes through every mutation: byte 0 is how many bytes longer (or, negative,
// shorter) than a show the file is, bytes 1..3 where in the file the rest of the input
// is laid over the show (little-endian, modulo a show's size); bytes beyond the show
// are the input's again.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "controls/errors.h"
#include "fuzz_support.h"
#include "show/show_data.h"
#include "show/show_file.h"

namespace lumiroute::fuzzing {
namespace {

constexpr std::size_t kPlane = std::size_t{ShowData::kSteps} * ShowData::kScenes;

// Written over the file of the last input and cut to size, so that the file keeps its
// pages from one input to the next.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fault("cannot write " + path);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) Fault("cannot write " + path);
        done += static_cast<std::size_t>(n);
    }
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) Fault("cannot cut " + path);
    ::close(fd);
}

// The file an input stands for, as described at the top.
std::span<const std::uint8_t> FileOf(const std::uint8_t* data, std::size_t size) {
    if (size >= ShowData::kImageSize / 2) return {data, size};
    static const auto start_up = [] {
        ShowData show;
        show.InitShowData(1000, {128, 128, 232, 0, 0, 245, 124, 76});
        auto image = std::make_unique<ShowData::Image>();
        show.WriteImage(*image);
        return image;
    }();
    static std::vector<std::uint8_t> file;
    const auto longer = static_cast<std::int8_t>(size > 0 ? data[0] : 0);
    std::size_t at = 0;
    for (std::size_t i = 1; i < 4; ++i) at |= std::size_t{i < size ? data[i] : std::uint8_t{0}} << (8 * (i - 1));
    at %= ShowData::kImageSize;
    const std::span<const std::uint8_t> edit =
        size > 4 ? std::span(data + 4, size - 4) : std::span<const std::uint8_t>();

    file.assign(start_up->begin(), start_up->end());
    for (std::size_t i = 0; i < edit.size() && at + i < file.size(); ++i) file[at + i] = edit[i];
    if (longer < 0) file.resize(file.size() - static_cast<std::size_t>(-longer));
    for (int i = 0; i < longer; ++i) file.push_back(edit.empty() ? 0 : edit[static_cast<std::size_t>(i) % edit.size()]);
    return file;
}

std::int32_t Element(const std::uint8_t* image, std::size_t index) {
    const std::uint8_t* b = image + 4 * index;
    return static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                                     std::uint32_t{b[3]} << 24);
}

// What a show can hold, from the layout of the image: step times of 0 and more, channel
// values and the step counts of row 1 from 0 to 255; the other rows of the counts plane
// are carried unread. The elements are copied out whole (the file is little-endian, as
// this machine) and the loops left untraced: the fuzzer learns nothing from 100,000
// comparisons of its own.
static_assert(std::endian::native == std::endian::little);
__attribute__((no_sanitize("address", "coverage"))) bool CanBeAShow(const std::uint8_t* image) {
    static const auto elements = std::make_unique<std::array<std::int32_t, ShowData::kElements>>();
    std::memcpy(elements->data(), image, ShowData::kImageSize);
    const std::int32_t* e = elements->data();
    bool fits = true;
    for (std::size_t i = 0; i < kPlane; ++i) fits &= e[plTime * kPlane + i] >= 0;
    for (std::size_t i = plPan * kPlane; i < plSteps * kPlane; ++i) fits &= static_cast<std::uint32_t>(e[i]) <= 255;
    for (std::size_t s = 0; s < ShowData::kScenes; ++s)
        fits &= static_cast<std::uint32_t>(e[plSteps * kPlane + s]) <= 255;
    return fits;
}

void Story(std::span<const std::uint8_t> file) {
    const std::uint8_t* data = file.data();
    const std::size_t size = file.size();
    static const std::string path = ScratchFolder() + "/show.lrt";
    // Made once: a show's block is 400,000 bytes, and a decode replaces all of it.
    static const auto image = std::make_unique<ShowData::Image>();
    static const auto again = std::make_unique<ShowData::Image>();
    static ShowData show;
    WriteFile(path, data, size);

    const bool can_be = size >= ShowData::kImageSize && CanBeAShow(data);
    try {
        ReadShowFile(path, *image);
    } catch (const FileError& e) {
        if (can_be) Fault(std::string("a show was refused: ") + e.what());
        if (e.what() != NotAShowText(path)) Fault(std::string("refused with \"") + e.what() + "\"");
        return;
    }
    if (!can_be) Fault("a file of " + std::to_string(size) + " bytes that holds no show was taken");
    if (std::memcmp(image->data(), data, image->size()) != 0) Fault("the reader changed the bytes it read");

    show.ReadImage(*image);
    show.WriteImage(*again);
    if (std::memcmp(again->data(), data, again->size()) != 0) {
        std::size_t at = 0;
        while ((*again)[at] == data[at]) ++at;
        Fault("the decoded show encodes differently from byte " + std::to_string(at));
    }
    if (!show.HasImage(*image)) Fault("the decoded show does not know its own image");
    // The elements the program reads as numbers, one per plane, at the image's corners.
    for (int plane = plTime; plane <= plSteps; ++plane)
        for (const auto& [step, scene] : {std::array<int, 2>{1, 1}, {100, 100}, {37, 64}})
            if (show.At(plane, step, scene) !=
                Element(data, (static_cast<std::size_t>(plane) * ShowData::kSteps + step - 1) * ShowData::kScenes +
                                  scene - 1))
                Fault("plane " + std::to_string(plane) + " step " + std::to_string(step) + " scene " +
                      std::to_string(scene) + " decoded apart from its bytes");
}

}  // namespace
}  // namespace lumiroute::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumiroute::fuzzing;
    Guarded([&] { Story(FileOf(data, size)); });
    return 0;
}
