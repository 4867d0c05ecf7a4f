// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/beat_devices.h"

#include <QCoreApplication>
#include <QEvent>
#include <ostream>

#if __has_include("beat/audio_module.h")
#include "beat/audio_module.h"
#define LUMIROUTE_HAVE_AUDIO_LOADER 1
#endif
#if __has_include("beat/link_module.h")
#include "beat/link_module.h"
#define LUMIROUTE_HAVE_LINK_LOADER 1
#endif

namespace lumiroute::ui {

// One device and what is known of it; the device's reports carry the slot as context,
// so that a report says which device made it.
struct BeatDevices::Slot {
    BeatDevices* owner = nullptr;
    BeatSource source = BeatSource::Tap;
    const char* name = "";
    std::unique_ptr<BeatDevice> device;
    bool wanted = false;
    std::string said;  // the failure last written to standard error
};

BeatDeviceLoaders BeatDeviceLoaders::Modules() {
    BeatDeviceLoaders loaders;
#ifdef LUMIROUTE_HAVE_AUDIO_LOADER
    loaders.audio = [](const BeatSettings& s, BeatReportSink sink, void* context, std::string& problem) {
        const AudioOptions options{.input = s.audio_input, .min_bpm = s.min_bpm, .max_bpm = s.max_bpm};
        return StartAudioDevice(AudioModuleCandidates(), options, sink, context, problem);
    };
#else
    loaders.audio = [](const BeatSettings&, BeatReportSink, void*, std::string& problem) {
        problem = "this build has no audio module";
        return std::unique_ptr<BeatDevice>();
    };
#endif
#ifdef LUMIROUTE_HAVE_LINK_LOADER
    loaders.link = [](const BeatSettings&, BeatReportSink sink, void* context, std::string& problem) {
        return StartLinkDevice(LinkModuleCandidates(), LinkOptions{}, sink, context, problem);
    };
#else
    loaders.link = [](const BeatSettings&, BeatReportSink, void*, std::string& problem) {
        problem = "this build has no Link module";
        return std::unique_ptr<BeatDevice>();
    };
#endif
    return loaders;
}

BeatDevices::BeatDevices(Program& program, BeatSettings settings, BeatDeviceLoaders loaders,
                         std::chrono::steady_clock::time_point origin, std::ostream& err)
    : program_(program),
      settings_(std::move(settings)),
      loaders_(std::move(loaders)),
      origin_(origin),
      err_(err),
      audio_(std::make_unique<Slot>(Slot{this, BeatSource::Audio, "audio", nullptr, false, {}})),
      link_(std::make_unique<Slot>(Slot{this, BeatSource::Link, "Link", nullptr, false, {}})) {
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, [this] {
        for (Slot* slot : {audio_.get(), link_.get()})
            if (slot->wanted && !slot->device) StartDevice(*slot);
    });
    elapse_.setInterval(250);
    connect(&elapse_, &QTimer::timeout, this, [this] { program_.Input([this] { program_.Beats.Elapse(); }); });
}

BeatDevices::~BeatDevices() {
    // The devices' threads end with them: nothing reports after this.
    audio_->device.reset();
    link_->device.reset();
}

void BeatDevices::Start() {
    link_->wanted = settings_.link;
    if (link_->wanted) StartDevice(*link_);
    if (settings_.source != BeatSource::Tap)
        program_.Input([this] { program_.Beats.Choose(settings_.source); });
    else
        Chosen(BeatSource::Tap);
}

void BeatDevices::Chosen(BeatSource source) {
    audio_->wanted = source == BeatSource::Audio;
    if (audio_->wanted && !audio_->device) StartDevice(*audio_);
    if (!audio_->wanted) StopDevice(*audio_);
    if (source == BeatSource::Link && !settings_.link)
        program_.Beats.DeviceFailed(source, "Link ist aus: link = on in lumiroute.conf");
    else if (source == BeatSource::Link && !link_->device && !link_->said.empty())
        program_.Beats.DeviceFailed(source, "Fehler: " + link_->said);
    if (source == BeatSource::Audio && !audio_->device && !audio_->said.empty())
        program_.Beats.DeviceFailed(source, "Fehler: " + audio_->said);
    const bool any = audio_->device || link_->device;
    if (any)
        elapse_.start();
    else
        elapse_.stop();
}

void BeatDevices::OperatorTempo(double bpm, BeatClock::Millis t, double beat) {
    if (!link_->device) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(origin_.time_since_epoch()).count() +
                    static_cast<std::int64_t>(t * 1e6);
    link_->device->SetTempo(bpm, ns, beat);
}

bool BeatDevices::Running(BeatSource source) const {
    if (source == BeatSource::Audio) return audio_->device != nullptr;
    if (source == BeatSource::Link) return link_->device != nullptr;
    return false;
}

std::size_t BeatDevices::QueuedReports() const {
    const std::lock_guard lock(mutex_);
    return queue_.size();
}

void BeatDevices::StartDevice(Slot& slot) {
    const BeatDeviceLoaders::Start& start = slot.source == BeatSource::Audio ? loaders_.audio : loaders_.link;
    std::string problem;
    if (start) slot.device = start(settings_, &BeatDevices::Sink, &slot, problem);
    if (slot.device) {
        retry_.stop();
        elapse_.start();
        return;
    }
    Failed(slot, problem.empty() ? "it did not start" : problem);
    if (!retry_.isActive()) retry_.start();
}

void BeatDevices::StopDevice(Slot& slot) {
    slot.device.reset();
    if (!audio_->device && !link_->device) elapse_.stop();
    if (!(audio_->wanted && !audio_->device) && !(link_->wanted && !link_->device)) retry_.stop();
}

void BeatDevices::Failed(Slot& slot, const std::string& why) {
    if (why != slot.said) {
        err_ << "lumiroute: " << slot.name << " beat source failed: " << why << std::endl;
        slot.said = why;
    }
    // An event of its own: a start may come from inside one (the source chosen).
    failures_.emplace_back(slot.source, "Fehler: " + why);
    Post();
}

void BeatDevices::Sink(void* context, const BeatReport& report) {
    auto* slot = static_cast<Slot*>(context);
    slot->owner->Enqueue(slot->source, report);
}

void BeatDevices::Enqueue(BeatSource from, const BeatReport& report) {
    {
        const std::lock_guard lock(mutex_);
        if (queue_.size() >= kMaxQueued) queue_.pop_front();
        queue_.push_back({from, report});
        if (drain_posted_) return;
        drain_posted_ = true;
    }
    Post();
}

void BeatDevices::Post() {
    // Thread-safe, and Qt owns the event from here on.
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
}

void BeatDevices::customEvent(QEvent* event) {
    if (event->type() != QEvent::User) return;
    std::vector<std::pair<BeatSource, std::string>> failures;
    failures.swap(failures_);
    for (const auto& failure : failures)
        program_.Input([&] { program_.Beats.DeviceFailed(failure.first, failure.second); });
    Drain();
}

BeatClock::Millis BeatDevices::ToMillis(std::int64_t steady_ns) const {
    const std::int64_t origin_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(origin_.time_since_epoch()).count();
    return static_cast<double>(steady_ns - origin_ns) / 1e6;
}

void BeatDevices::Drain() {
    std::vector<Pending> batch;
    bool more = false;
    {
        const std::lock_guard lock(mutex_);
        const std::size_t n = std::min(queue_.size(), kBatch);
        batch.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        more = !queue_.empty();
        drain_posted_ = more;
    }
    if (more) Post();
    if (batch.empty()) return;
    // A device's word on standard error: once when it fails, once when it works again.
    for (const Pending& q : batch) {
        if (q.report.kind != BeatReport::Status) continue;
        Slot& slot = q.from == BeatSource::Audio ? *audio_ : *link_;
        const std::string text(q.report.text, strnlen(q.report.text, sizeof q.report.text));
        if (q.report.ok == 0 && text != slot.said) {
            err_ << "lumiroute: " << slot.name << " beat source failed: " << text << std::endl;
            slot.said = text;
        } else if (q.report.ok != 0 && !slot.said.empty()) {
            err_ << "lumiroute: " << slot.name << " beat source works again" << std::endl;
            slot.said.clear();
        }
    }
    program_.Input([this, &batch] {
        for (const Pending& q : batch) program_.Beats.Report(q.from, q.report, ToMillis(q.report.steady_ns));
    });
}

}  // namespace lumiroute::ui
