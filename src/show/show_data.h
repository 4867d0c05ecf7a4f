// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whole show: 10 planes x 100 steps x 100 scenes of signed 32-bit elements, and its
// byte image, which is the show file. The image is the elements in order plane, step,
// scene (scene fastest), each little-endian, with nothing before or after them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "panel/live_output.h"

namespace lumiroute {

// Planes of ShowData: the step time, the eight channels in LiveValues order, and the
// step counts (row 1 only).
enum Plane : int {
    plTime = 0,
    plPan,
    plTilt,
    plSpeed,
    plGobo,
    plColor,
    plShutter,
    plRotation,
    plEffect,
    plSteps,
};

class ShowData {
public:
    static constexpr int kPlanes = 10;
    static constexpr int kSteps = 100;
    static constexpr int kScenes = 100;
    static constexpr std::size_t kElements = std::size_t{kPlanes} * kSteps * kScenes;
    static constexpr std::size_t kImageSize = kElements * 4;  // 400,000 bytes
    using Image = std::array<std::uint8_t, kImageSize>;

    // All zero; start-up fills it with InitShowData.
    ShowData();

    // The element at plane 0..9, step 1..100, scene 1..100; a range error outside.
    std::int32_t At(int plane, long long step, long long scene) const;
    void Set(int plane, long long step, long long scene, std::int32_t value);

    // The start-up show: every scene one step long, every step of every scene holding
    // `step_time` and `values`.
    void InitShowData(std::int32_t step_time, const LiveValuesRecord& values);
    // Step `step` of scene `scene` := the step time and the eight values, in plane order.
    void StoreStep(long long step, long long scene, std::int32_t step_time, const LiveValuesRecord& values);

    // The file image of the whole show.
    void WriteImage(std::span<std::uint8_t, kImageSize> out) const;
    // Whether the show's file image would be exactly `image`.
    bool HasImage(std::span<const std::uint8_t, kImageSize> image) const;
    // Replaces the first bytes.size() bytes of the image (at most kImageSize) and keeps
    // the rest; a partly covered element takes the new low-order bytes.
    void ReadImage(std::span<const std::uint8_t> bytes);

private:
    static std::size_t Index(int plane, long long step, long long scene);

    // One block for the life of the program, never resized.
    std::unique_ptr<std::array<std::int32_t, kElements>> elements_;
};

}  // namespace lumiroute
