// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a show file, through the program's own Open with the scripted host
// choosing the file. An accepted show is played scene by scene, edited and saved under
// another name; the saved file must hold exactly the show that was opened. A refused
// file must leave the show as it was and say why.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "program_fixture.h"

namespace lumiroute::fuzzing {
namespace {

using testing::ProgramRig;

constexpr int kScenesOffered = 20;
// Ticks per scene: enough for a short scene to come round again; the first scene may
// play its whole length once, up to 100 steps.
constexpr int kTicksPerScene = 20;

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fault("cannot write " + path);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) Fault("cannot write " + path);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// Read and compared in blocks: a loop over each byte would spend the run in the
// fuzzer's comparison tracing.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::vector<std::uint8_t> bytes(ShowData::kImageSize + 1);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

bool Enabled(ProgramRig& rig, const char* button) { return rig.w.Get<SpeedButton>(button).EffectivelyEnabled(); }

// The step timer's next `ticks` ticks, each at its due time, whatever the step times.
void RunTicks(ProgramRig& rig, int ticks) {
    for (int i = 0; i < ticks; ++i) {
        const auto due = rig.clock.DueOf(rig.w.TimerSteps);
        if (!due) return;
        rig.clock.Advance(*due - rig.clock.Now());
    }
}

std::string Log(const ProgramRig& rig) {
    std::string text;
    for (const auto& line : rig.host.log) text += "\n  " + line;
    return text;
}

void Story(const std::uint8_t* data, std::size_t size) {
    const std::string opened = ScratchFolder() + "/opened.lrt";
    const std::string saved = ScratchFolder() + "/saved.lrt";
    WriteFile(opened, data, size);
    ::unlink(saved.c_str());

    ProgramRig rig;
    rig.StartUp();
    auto start_up = std::make_unique<ShowData::Image>();
    rig.program.Show.WriteImage(*start_up);

    rig.host.dialog_answers.push_back(opened);
    rig.Click("BtnLaden");
    CheckWire(rig.dmx);
    if (rig.program.State.ShowFileName != opened) {
        // Refused: nothing of the file may have reached the show, and the operator is told.
        if (!rig.program.Show.HasImage(*start_up)) Fault("a refused file changed the show");
        if (std::none_of(rig.host.log.begin(), rig.host.log.end(),
                         [](const std::string& line) { return line.rfind("error: ", 0) == 0; }))
            Fault("a file was refused without a message:" + Log(rig));
        return;
    }
    if (size < ShowData::kImageSize) Fault("a file shorter than a show was taken");

    auto& scenes = rig.w.Get<ComboBox>("ComboBoxShow");
    for (int scene = 1; scene <= kScenesOffered; ++scene) {
        rig.User([&] { scenes.Select(scene - 1); });
        if (!Enabled(rig, "BtnPlay")) continue;
        rig.Click("BtnPlay");
        RunTicks(rig, scene == 1 ? rig.program.State.SceneSteps + 1 : kTicksPerScene);
        rig.Click("BtnStop");
    }

    // Edit one scene, the input's choice: through its steps and back, then EXIT.
    const int edited = 1 + data[0] % kScenesOffered;
    rig.User([&] { scenes.Select(edited - 1); });
    rig.Click("BtnEdit");
    const int forward = std::clamp<int>(rig.program.State.SceneSteps, 1, 99);
    for (int i = 0; i < forward && Enabled(rig, "BtnStepVor"); ++i) rig.Click("BtnStepVor");
    for (int i = 0; i < forward / 2 + 1 && Enabled(rig, "BtnStepZu"); ++i) rig.Click("BtnStepZu");
    rig.Click("BtnExit");

    rig.host.dialog_answers.push_back(saved);
    rig.User([&] { rig.w.Get<MenuItem>("Speichernunter1").Click(); });
    CheckWire(rig.dmx);

    // Recalling a step and storing it again gives the same nine elements (the editor's
    // time buttons were not touched), so EDIT's steps and EXIT leave the show as it was
    // opened: the saved file is the opened one's first 400,000 bytes, every byte of
    // them, including the scenes beyond the list and the unused rows of the counts.
    const std::vector<std::uint8_t> written = ReadFile(saved);
    if (written.size() != ShowData::kImageSize)
        Fault("the save wrote " + std::to_string(written.size()) + " bytes:" + Log(rig));
    if (std::memcmp(written.data(), data, written.size()) != 0) {
        std::size_t at = 0;
        while (written[at] == data[at]) ++at;
        Fault("the saved show differs from the opened one at byte " + std::to_string(at) + ":" + Log(rig));
    }
}

}  // namespace
}  // namespace lumiroute::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumiroute::fuzzing::Guarded([&] { lumiroute::fuzzing::Story(data, size); });
    return 0;
}
