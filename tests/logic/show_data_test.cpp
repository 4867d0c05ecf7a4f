// SPDX-License-Identifier: GPL-3.0-or-later
#include "show/show_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/errors.h"

namespace lumiroute {
namespace {

const LiveValuesRecord kDefaults{128, 128, 232, 0, 0, 245, 124, 76};

std::int32_t Element(const ShowData::Image& image, std::size_t offset) {
    std::uint32_t u = 0;
    for (int b = 0; b < 4; ++b) u |= std::uint32_t{image[offset + b]} << (8 * b);
    return static_cast<std::int32_t>(u);
}

struct ShowDataTest : ::testing::Test {
    ShowDataTest() { show.InitShowData(1000, kDefaults); }
    ShowData::Image Image() const {
        ShowData::Image image{};
        show.WriteImage(image);
        return image;
    }
    ShowData show;
};

TEST_F(ShowDataTest, TheStartUpShowIsItsImageByteForByte) {
    const auto image = std::make_unique<ShowData::Image>(Image());
    ASSERT_EQ(image->size(), 400000u);
    // Ten thousand step times of 1000 (E8 03 00 00), then each channel's plane.
    for (std::size_t i = 0; i < 10000; ++i) ASSERT_EQ(Element(*image, 4 * i), 1000) << i;
    EXPECT_EQ(std::vector<std::uint8_t>(image->begin(), image->begin() + 4),
              (std::vector<std::uint8_t>{0xE8, 3, 0, 0}));
    for (int plane = 1; plane <= 8; ++plane)
        for (std::size_t i = 0; i < 10000; i += 997)
            ASSERT_EQ(Element(*image, 40000 * plane + 4 * i), kDefaults[plane - 1]) << plane << " " << i;
    EXPECT_EQ(std::vector<std::uint8_t>(image->begin() + 40000, image->begin() + 40004),
              (std::vector<std::uint8_t>{0x80, 0, 0, 0}));
    // Every scene one step long, and nothing after the step counts.
    for (std::size_t s = 0; s < 100; ++s) ASSERT_EQ(Element(*image, 360000 + 4 * s), 1) << s;
    for (std::size_t i = 360400; i < 400000; ++i) ASSERT_EQ((*image)[i], 0) << i;
}

TEST_F(ShowDataTest, ElementsLieWhereTheFileFormatPutsThem) {
    show.Set(plTime, 1, 2, 0x01020304);
    show.Set(plPan, 3, 1, 200);
    show.Set(plSteps, 1, 20, 7);
    show.Set(plSteps, 100, 100, -2);  // the last element of the image
    const auto image = std::make_unique<ShowData::Image>(Image());
    EXPECT_EQ(std::vector<std::uint8_t>(image->begin() + 4, image->begin() + 8),
              (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(Element(*image, 40000 + 2 * 400), 200);
    EXPECT_EQ(Element(*image, 360000 + 19 * 4), 7);
    EXPECT_EQ(std::vector<std::uint8_t>(image->end() - 4, image->end()),
              (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ShowDataTest, StoreStepWritesTheTimeAndTheEightChannelsAndLeavesTheCountsAlone) {
    show.StoreStep(100, 100, 21900, LiveValuesRecord{1, 2, 3, 4, 5, 6, 7, 255});
    const auto image = std::make_unique<ShowData::Image>(Image());
    const std::int32_t expected[] = {21900, 1, 2, 3, 4, 5, 6, 7, 255};
    for (int plane = 0; plane <= 8; ++plane) EXPECT_EQ(Element(*image, 40000 * plane + 39996), expected[plane]);
    EXPECT_EQ(show.At(plSteps, 1, 100), 1);
    EXPECT_EQ(show.At(plSteps, 100, 100), 0);
    EXPECT_EQ(show.At(plTime, 99, 100), 1000);
    for (auto [step, scene] : {std::pair{0, 1}, {101, 1}, {1, 0}, {1, 101}})
        EXPECT_THROW(show.StoreStep(step, scene, 1000, kDefaults), RangeError) << step << " " << scene;
}

TEST_F(ShowDataTest, AnImageComesBackByteForByteWithEveryScene) {
    // A show with content everywhere a file can carry it: scenes 21..100 and the rows
    // of the count plane that the program itself never writes.
    auto original = std::make_unique<ShowData::Image>();
    for (std::size_t i = 0; i < original->size(); ++i) (*original)[i] = static_cast<std::uint8_t>(i * 7 + i / 400);
    ShowData loaded;
    loaded.ReadImage(*original);
    auto again = std::make_unique<ShowData::Image>();
    loaded.WriteImage(*again);
    EXPECT_TRUE(*again == *original);
    EXPECT_EQ(loaded.At(plSteps, 2, 21), Element(*original, 360000 + 400 + 20 * 4));
}

TEST_F(ShowDataTest, AShortImageReplacesOnlyItsOwnBytes) {
    const std::uint8_t two_and_a_half[] = {0x10, 0x27, 0, 0, 0xFF, 0xFF, 0x01, 0, 0xAA, 0xBB};
    show.ReadImage(two_and_a_half);
    EXPECT_EQ(show.At(plTime, 1, 1), 10000);
    EXPECT_EQ(show.At(plTime, 1, 2), 0x1FFFF);
    // 1000 is E8 03 00 00: the low half comes from the file, the high half stays.
    EXPECT_EQ(show.At(plTime, 1, 3), 0xBBAA);
    EXPECT_EQ(show.At(plTime, 1, 4), 1000);
    EXPECT_EQ(show.At(plSteps, 1, 1), 1);
}

}  // namespace
}  // namespace lumiroute
