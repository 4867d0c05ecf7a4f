// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "beat/audio_module.h"
#include "beat/beat_device.h"

namespace lumiroute {

// The audio module's device: a thread that records `options.input` (or the default
// source) through the sound server's simple API, runs BeatAnalysis on it and reports
// beats, levels and its status (a server that stops sending for 2 s is a failure too,
// said by a second thread that watches the reads); it tries again every 2 s after any
// failure, until it is destroyed. Destroying it waits at most 1.5 s for a read that
// hangs; no report comes after. Throws only when it cannot start its threads.
BeatDevice* NewAudioCapture(const AudioOptions& options, BeatReportSink sink, void* context);

}  // namespace lumiroute
