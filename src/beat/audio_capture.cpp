// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/audio_capture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "beat/audio_analysis.h"

namespace lumiroute {

namespace {

constexpr unsigned kRate = 44100;
constexpr auto kRetry = std::chrono::seconds(2);
constexpr unsigned kLevelSamples = kRate / 10;  // a level every 100 ms
// Destroying the device waits this long for the thread; a read that the sound server
// never answers leaves it to end by itself (it reports nothing more).
constexpr auto kStopWait = std::chrono::milliseconds(1500);
// A read that has not returned for this long: the server hangs, and the device says so.
constexpr std::int64_t kStallNs = 2'000'000'000;
constexpr auto kWatch = std::chrono::milliseconds(250);

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the threads and the device share; the reading thread keeps it alive if it
// outlives the device. Reports come from the reading thread, and from the watch while
// that thread hangs in a read: one at a time, under the mutex.
struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool finished = false;
    BeatReportSink sink;
    void* context;
    // The reading thread's latest read (0: not reading), and whether the watch said it stalled.
    std::int64_t read_ns = 0;
    bool stalled = false;

    void Report(const BeatReport& report) {
        std::lock_guard lock(mutex);
        if (!stop) sink(context, report);
    }
    bool Stopping() {
        std::lock_guard lock(mutex);
        return stop;
    }
    // Waits `how_long` or until the device is destroyed; false then.
    template <class Duration>
    bool Pause(Duration how_long) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, how_long, [this] { return stop; });
    }
};

// The steady time of the stream's first sample, from each read's time less the input's
// latency as the server tells it, smoothed: one read may return late, the latency
// figure moves by a fragment.
class StreamClock {
public:
    void Update(std::int64_t now_ns, double latency_ns, std::int64_t samples_read) {
        const double estimate =
            static_cast<double>(now_ns) - latency_ns - static_cast<double>(samples_read) * 1e9 / kRate;
        if (!have_ || std::abs(estimate - origin_ns_) > 20e6)
            origin_ns_ = estimate;  // first, or the stream jumped (an overrun)
        else
            origin_ns_ += (estimate - origin_ns_) * 0.02;
        have_ = true;
    }
    bool Known() const { return have_; }
    std::int64_t At(double sample) const { return static_cast<std::int64_t>(origin_ns_ + sample * 1e9 / kRate); }

private:
    bool have_ = false;
    double origin_ns_ = 0.0;
};

class AudioCapture final : public BeatDevice {
public:
    AudioCapture(const AudioOptions& options, BeatReportSink sink, void* context)
        : shared_(std::make_shared<Shared>()), input_(options.input) {
        shared_->sink = sink;
        shared_->context = context;
        thread_ = std::thread([shared = shared_, input = input_] { Run(*shared, input); });
        watch_ = std::thread([shared = shared_, input = input_] { Watch(*shared, input); });
    }

    ~AudioCapture() override {
        std::unique_lock lock(shared_->mutex);
        shared_->stop = true;
        shared_->wake.notify_all();
        lock.unlock();
        watch_.join();  // it only ever waits on `wake`
        lock.lock();
        const bool ended = shared_->wake.wait_for(lock, kStopWait, [this] { return shared_->finished; });
        lock.unlock();
        if (ended)
            thread_.join();
        else
            thread_.detach();
    }

private:
    static std::string Name(const std::string& input) { return input.empty() ? "the default input" : input; }

    static void Status(Shared& shared, int ok, const std::string& text) {
        BeatReport report;
        report.kind = BeatReport::Status;
        report.steady_ns = SteadyNs();
        report.ok = ok;
        text.copy(report.text, sizeof report.text - 1);  // the rest stays zero
        shared.Report(report);
    }

    // A server that stops answering leaves the read hanging, with no error to report:
    // the watch says so for it, and the reading thread says when sound comes again.
    static void Watch(Shared& shared, const std::string& input) {
        std::unique_lock lock(shared.mutex);
        while (!shared.wake.wait_for(lock, kWatch, [&] { return shared.stop; })) {
            if (shared.stalled || shared.read_ns == 0 || SteadyNs() - shared.read_ns < kStallNs) continue;
            shared.stalled = true;
            BeatReport report;
            report.kind = BeatReport::Status;
            report.steady_ns = SteadyNs();
            report.ok = 0;
            ("the sound server stopped sending " + Name(input)).copy(report.text, sizeof report.text - 1);
            shared.sink(shared.context, report);
        }
    }

    // After each read: whether the watch had said that the reads stalled.
    static bool Read(Shared& shared, std::int64_t now) {
        std::lock_guard lock(shared.mutex);
        shared.read_ns = now;
        return std::exchange(shared.stalled, false);
    }

    static std::string OpenProblem(const std::string& input, int error) {
        switch (error) {
            case PA_ERR_CONNECTIONREFUSED:
            case PA_ERR_CONNECTIONTERMINATED:
            case PA_ERR_INVALIDSERVER: return std::string("no sound server (") + pa_strerror(error) + ")";
            case PA_ERR_NOENTITY: return "the sound server has no input " + Name(input);
            default: return "cannot record from " + Name(input) + " (" + pa_strerror(error) + ")";
        }
    }

    static void Run(Shared& shared, const std::string& input) {
        std::string last_problem;
        while (!shared.Stopping()) {
            const std::string problem = Listen(shared, input);
            if (shared.Stopping()) break;
            if (problem != last_problem) Status(shared, 0, problem);  // once per failure, not per retry
            last_problem = problem;
            if (!shared.Pause(kRetry)) break;
        }
        std::lock_guard lock(shared.mutex);
        shared.finished = true;
        shared.wake.notify_all();
    }

    // Records until the device is destroyed (""), or until the stream fails (why).
    static std::string Listen(Shared& shared, const std::string& input) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 1};
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        // Small fragments: the server hands over every 10 ms, so a beat is not a block late.
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10000, &spec));
        int error = 0;
        pa_simple* stream =
            pa_simple_new(nullptr, "Lumiroute", PA_STREAM_RECORD, input.empty() ? nullptr : input.c_str(),
                          "beat tracking", &spec, nullptr, &attr, &error);
        if (!stream) return OpenProblem(input, error);
        Read(shared, SteadyNs());
        std::unique_ptr<pa_simple, void (*)(pa_simple*)> owned(stream, pa_simple_free);

        BeatAnalysis analysis(kRate);
        StreamClock clock;
        std::vector<float> hop(BeatAnalysis::kHop);
        std::int64_t read = 0;
        double level_sum = 0.0;
        unsigned level_count = 0;
        bool said_ok = false;
        while (!shared.Stopping()) {
            const bool read_failed = pa_simple_read(stream, hop.data(), hop.size() * sizeof(float), &error) < 0;
            const std::int64_t now = SteadyNs();
            if (read_failed) {
                Read(shared, 0);  // the watch has nothing to watch until the next stream
                return Name(input) + " went away (" + std::string(pa_strerror(error)) + ")";
            }
            if (Read(shared, now)) said_ok = false;  // the watch said it stalled: say it works again
            read += static_cast<std::int64_t>(hop.size());
            const pa_usec_t latency = pa_simple_get_latency(stream, &error);
            if (latency != static_cast<pa_usec_t>(-1)) {
                clock.Update(now, static_cast<double>(latency) * 1000.0, read);
            }
            if (!said_ok) {
                Status(shared, 1, "listening to " + Name(input) + " (" + std::to_string(kRate) + " Hz)");
                said_ok = true;
            }
            AnalysedBeat beat;
            if (analysis.Feed(hop.data(), beat) && clock.Known()) {
                BeatReport report;
                report.kind = BeatReport::Beat;
                report.steady_ns = clock.At(beat.sample);
                report.bpm = beat.bpm;
                report.confidence = beat.confidence;
                shared.Report(report);
            }
            for (const float s : hop) level_sum += static_cast<double>(s) * s;
            level_count += static_cast<unsigned>(hop.size());
            if (level_count >= kLevelSamples) {
                BeatReport report;
                report.kind = BeatReport::Level;
                report.steady_ns = now;
                const double rms = std::sqrt(level_sum / level_count);
                report.value = rms > 1e-6 ? 20.0 * std::log10(rms) : -120.0;
                shared.Report(report);
                level_sum = 0.0;
                level_count = 0;
            }
        }
        return {};
    }

    std::shared_ptr<Shared> shared_;
    std::string input_;
    std::thread thread_;
    std::thread watch_;
};

}  // namespace

BeatDevice* NewAudioCapture(const AudioOptions& options, BeatReportSink sink, void* context) {
    return new AudioCapture(options, sink, context);
}

}  // namespace lumiroute
