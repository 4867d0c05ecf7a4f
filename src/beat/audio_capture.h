// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beat/audio_module.h"
#include "beat/beat_device.h"

namespace lumiroute {

// The audio module's device: a thread that records `options.input` (or the default
// source) through the sound server's simple API, runs BeatAnalysis on it and reports
// beats, levels and its status; it tries again every 2 s after any failure, until it
// is destroyed. Throws only when it cannot start its thread.
BeatDevice* NewAudioCapture(const AudioOptions& options, BeatReportSink sink, void* context);

}  // namespace lumiroute
