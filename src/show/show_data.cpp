// SPDX-License-Identifier: GPL-3.0-or-later
#include "show/show_data.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "controls/errors.h"

namespace lumiroute {

ShowData::ShowData() : elements_(std::make_unique<std::array<std::int32_t, kElements>>()) {}

std::size_t ShowData::Index(int plane, long long step, long long scene) {
    CheckRange(plane, 0, kPlanes - 1);
    CheckRange(step, 1, kSteps);
    CheckRange(scene, 1, kScenes);
    return static_cast<std::size_t>(plane) * kSteps * kScenes + static_cast<std::size_t>(step - 1) * kScenes +
           static_cast<std::size_t>(scene - 1);
}

std::int32_t ShowData::At(int plane, long long step, long long scene) const {
    return (*elements_)[Index(plane, step, scene)];
}

void ShowData::Set(int plane, long long step, long long scene, std::int32_t value) {
    (*elements_)[Index(plane, step, scene)] = value;
}

void ShowData::InitShowData(std::int32_t step_time, const LiveValuesRecord& values) {
    for (int s = 1; s <= kScenes; ++s) {
        Set(plSteps, 1, s, 1);
        for (int t = 1; t <= kSteps; ++t) StoreStep(t, s, step_time, values);
    }
}

void ShowData::StoreStep(long long step, long long scene, std::int32_t step_time, const LiveValuesRecord& values) {
    Set(plTime, step, scene, step_time);
    for (int k = 0; k < kChannelsPerScanner; ++k) Set(plPan + k, step, scene, values[k]);
}

void ShowData::WriteImage(std::span<std::uint8_t, kImageSize> out) const {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data(), elements_->data(), kImageSize);
    } else {
        for (std::size_t i = 0; i < kElements; ++i) {
            const auto u = static_cast<std::uint32_t>((*elements_)[i]);
            for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(u >> (8 * b));
        }
    }
}

bool ShowData::HasImage(std::span<const std::uint8_t, kImageSize> image) const {
    if constexpr (std::endian::native == std::endian::little) {
        return std::memcmp(image.data(), elements_->data(), kImageSize) == 0;
    } else {
        for (std::size_t i = 0; i < kElements; ++i) {
            std::uint32_t u = 0;
            for (int b = 0; b < 4; ++b) u |= std::uint32_t{image[4 * i + b]} << (8 * b);
            if (static_cast<std::int32_t>(u) != (*elements_)[i]) return false;
        }
        return true;
    }
}

void ShowData::ReadImage(std::span<const std::uint8_t> bytes) {
    const std::size_t n = std::min(bytes.size(), kImageSize);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(elements_->data(), bytes.data(), n);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            auto u = static_cast<std::uint32_t>((*elements_)[i / 4]);
            const int shift = 8 * static_cast<int>(i % 4);
            u = (u & ~(0xFFu << shift)) | (std::uint32_t{bytes[i]} << shift);
            (*elements_)[i / 4] = static_cast<std::int32_t>(u);
        }
    }
}

}  // namespace lumiroute
