// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "show/show_file.h"

namespace lumiroute::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class ShowFilesTest : public ProgramTest {
protected:
    ShowFilesTest() {
        char pattern[] = "/tmp/lumiroute-shows-XXXXXX";
        dir = mkdtemp(pattern);
        StartUp();
    }
    ~ShowFilesTest() override {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }

    std::string Path(const std::string& name) { return dir + "/" + name; }
    static Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const std::string& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // A show image whose scene 1 has `steps` steps and whose step 1 of scene 1 has pan 77.
    static Bytes ShowImage(int steps, std::uint8_t fill = 0) {
        Bytes image(400000, fill);
        for (int s = 0; s < 100; ++s)
            for (int t = 0; t < 100; ++t) {
                image[t * 400 + s * 4] = 0xE8, image[t * 400 + s * 4 + 1] = 3;  // 1000 ms
                for (int p = 1; p <= 8; ++p) {
                    const std::size_t at = p * 40000 + t * 400 + s * 4;
                    image[at] = 10, image[at + 1] = image[at + 2] = image[at + 3] = 0;
                }
            }
        image[40000] = 77;
        for (int b = 0; b < 4; ++b) image[360000 + b] = static_cast<std::uint8_t>(steps >> (8 * b));
        return image;
    }
    // `image` with the element at byte offset `at` set to `value`.
    static Bytes WithElement(Bytes image, std::size_t at, std::int32_t value) {
        for (int b = 0; b < 4; ++b)
            image[at + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * b));
        return image;
    }
    void Open(std::optional<std::string> answer) {
        host.dialog_answers.push_back(std::move(answer));
        User([&] { w.Get<MenuItem>("ffnen1").Click(); });
    }
    void SaveAs(std::optional<std::string> answer) {
        host.dialog_answers.push_back(std::move(answer));
        User([&] { program.Files.FileSaveAs(); });
    }
    void Save() {
        User([&] { program.Files.FileSave(); });
    }
    std::string ShowName() { return w.Get<Control>("LabelShowName").Caption(); }
    Bytes Image() {
        Bytes image(400000);
        program.Show.WriteImage(std::span<std::uint8_t, 400000>(image.data(), 400000));
        return image;
    }

    std::string dir;
};

TEST_F(ShowFilesTest, OpenTakesTheWholeShowAndShowsItsName) {
    Write(Path("Party.lrt"), ShowImage(3));
    Open(Path("Party.lrt"));
    EXPECT_TRUE(host.log == std::vector<std::string>{"open dialog"});
    EXPECT_EQ(program.Show.At(plPan, 1, 1), 77);
    EXPECT_EQ(program.State.SceneSteps, 3);
    EXPECT_EQ(program.State.ShowFileName, Path("Party.lrt"));
    EXPECT_EQ(ShowName(), "Party");
    EXPECT_EQ(w.OpenDialog1.initial_dir, dir);
    for (const char* c : {"Speichern1", "Speichernunter1", "BtnSpeichern", "BtnPlay"})
        EXPECT_TRUE(w.Find(c)->Enabled());
    EXPECT_EQ(program.Output.LiveValues.Pan, 77);  // step 1 recalled
    EXPECT_EQ(dmx.Sets().back(), std::make_pair(6, 0));

    // A longer file loads its first 400,000 bytes; a show of one step enables nothing.
    Bytes longer = ShowImage(1);
    longer.resize(400100, 0xFF);
    Write(Path("long.show.lrt"), longer);
    Open(Path("long.show.lrt"));
    EXPECT_EQ(Image(), ShowImage(1));
    EXPECT_EQ(ShowName(), "longw.lrt");         // four characters from the first dot
    EXPECT_TRUE(w.Find("BtnPlay")->Enabled());  // unchanged from before
}

TEST_F(ShowFilesTest, NameRules) {
    const struct {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"/home/op/Show.lrt", "Show", "/home/op"},
        {"/home/op/Show", "Show", "/home/op"},
        {"/Party.lrt", "Party", "/"},
        {"/a/x.y.lrt", "xrt", "/a"},
        {"/a/b.lr", "b", "/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    }
}

TEST_F(ShowFilesTest, AFailedOpenChangesNothingAndStillLetsSaveAskForAName) {
    const Bytes before = Image();
    Write(Path("short.lrt"), Bytes(4, 0x11));
    Bytes one_byte_short = ShowImage(3);
    one_byte_short.pop_back();
    Write(Path("full-short.lrt"), one_byte_short);
    // Random bytes: most elements lie outside every range.
    Bytes noise(400000);
    std::minstd_rand random(15);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    Write(Path("noise.lrt"), noise);
    // Good shows but for one element each; the selected scene's count is among them.
    const struct {
        const char* name;
        std::size_t at;
        std::int32_t value;
    } bad[] = {
        {"count1.lrt", 360000, 300},            // count of scene 1
        {"count100.lrt", 360000 + 99 * 4, -1},  // count of scene 100
        {"effect.lrt", 9 * 40000 - 4, 256},     // effect of step 100, scene 100
        {"pan.lrt", 40000, -1},                 // pan of step 1, scene 1
        {"time.lrt", 49 * 400 + 6 * 4, -1},     // time of step 50, scene 7
    };
    for (const auto& b : bad) Write(Path(b.name), WithElement(ShowImage(3), b.at, b.value));
    const std::string not_a_show = " ist keine Showdatei.";
    struct Case {
        std::string path;
        std::string error;
    };
    std::vector<Case> cases = {
        {Path("missing.lrt"), "error: Datei nicht gefunden"},
        {Path("no-folder/x.lrt"), "error: Ung\xC3\xBCltiger Dateiname"},
        {Path("short.lrt"), "error: Die Datei" + Path("short.lrt") + not_a_show},
        {Path("full-short.lrt"), "error: Die Datei" + Path("full-short.lrt") + not_a_show},
        {Path("noise.lrt"), "error: Die Datei" + Path("noise.lrt") + not_a_show},
    };
    for (const auto& b : bad) cases.push_back({Path(b.name), "error: Die Datei" + Path(b.name) + not_a_show});
    for (const auto& c : cases) {
        host.log.clear();
        dmx.Clear();
        Open(c.path);
        EXPECT_EQ(host.log, (std::vector<std::string>{"open dialog", c.error})) << c.path;
        EXPECT_EQ(Image(), before) << c.path;
        EXPECT_EQ(program.State.ShowFileName, "Unbenannt");
        EXPECT_EQ(ShowName(), "Show1");
        EXPECT_EQ(w.OpenDialog1.initial_dir, "C:");
        EXPECT_EQ(dmx.Count(RecordingDmx::Op::Set), 0);  // neither recall nor blackout
    }
    // Save still has no file to write to: it asks.
    host.log.clear();
    Save();
    EXPECT_EQ(host.log, std::vector<std::string>{"save dialog"});
}

TEST_F(ShowFilesTest, ARightsOnlyFileWithTheLimitsOfEveryRangeOpens) {
    Bytes image = ShowImage(0);
    image = WithElement(image, 360000 + 99 * 4, 255);  // count of scene 100
    image = WithElement(image, 9 * 40000 - 4, 255);    // effect of step 100, scene 100
    image = WithElement(image, 40000 + 400, 0);        // pan of step 2, scene 1
    image = WithElement(image, 0, 0);                  // time of step 1, scene 1
    image = WithElement(image, 4, 2147483647);         // time of step 1, scene 2
    Write(Path("ro.lrt"), image);
    chmod(Path("ro.lrt").c_str(), 0444);
    Open(Path("ro.lrt"));
    EXPECT_EQ(host.log, (std::vector<std::string>{"open dialog"}));
    EXPECT_EQ(Image(), image);
    EXPECT_EQ(ShowName(), "ro");
    EXPECT_EQ(program.State.SceneSteps, 0);
    EXPECT_FALSE(w.Find("BtnPlay")->Enabled());
}

TEST_F(ShowFilesTest, OpenLoadsAndFollowsTheSelectedScenesCount) {
    const auto select = [&](int scene) { User([&] { w.Get<ComboBox>("ComboBoxShow").Select(scene - 1); }); };
    const auto with_counts = [](int scene1, int scene3) {
        return WithElement(WithElement(ShowImage(scene1), 360000 + 2 * 4, scene3), 360000, scene1);
    };
    // Scene 1 long, scene 3 of one step: nothing is enabled.
    Write(Path("a.lrt"), with_counts(5, 1));
    select(3);
    Open(Path("a.lrt"));
    EXPECT_EQ(program.State.SceneSteps, 1);
    for (const char* c : {"Speichern1", "Speichernunter1", "BtnSpeichern", "BtnPlay"})
        EXPECT_FALSE(w.Find(c)->Enabled()) << c;
    // Scene 1 of one step, scene 3 of two: saving and PLAY are enabled.
    Write(Path("b.lrt"), with_counts(1, 2));
    Open(Path("b.lrt"));
    EXPECT_EQ(program.State.SceneSteps, 2);
    for (const char* c : {"Speichern1", "Speichernunter1", "BtnSpeichern", "BtnPlay"})
        EXPECT_TRUE(w.Find(c)->Enabled()) << c;
}

TEST_F(ShowFilesTest, CancellingOpenStillRecallsAndClosesTheShutter) {
    program.Show.Set(plPan, 1, 1, 42);
    Open(std::nullopt);
    EXPECT_EQ(program.Output.LiveValues.Pan, 42);
    EXPECT_EQ(dmx.Sets().back(), std::make_pair(6, 0));
}

TEST_F(ShowFilesTest, SaveAsWritesTheImageAskingBeforeItOverwritesAndTheShowFollowsTheFile) {
    program.Show.Set(plTime, 100, 100, -7);  // the last element, so the whole image is checked
    SaveAs(Path("New.lrt"));
    EXPECT_EQ(host.log, std::vector<std::string>{"save dialog"});
    EXPECT_EQ(Read(Path("New.lrt")), Image());
    EXPECT_EQ(w.SaveDialog1.initial_dir, dir);
    EXPECT_EQ(program.State.ShowFileName, Path("New.lrt"));
    EXPECT_EQ(ShowName(), "New");

    // Onto an existing file: No writes nothing, Yes writes.
    Write(Path("Old.lrt"), Bytes{1, 2, 3});
    w.SaveDialog1.initial_dir = "/elsewhere";
    host.log.clear();
    host.confirm_answers = {false};
    SaveAs(Path("Old.lrt"));
    EXPECT_EQ(host.log, (std::vector<std::string>{"save dialog", "confirm: Die Datei" + Path("Old.lrt") +
                                                                     " existiert bereits. \xC3\x9C"
                                                                     "berschreiben?"}));
    EXPECT_EQ(Read(Path("Old.lrt")), (Bytes{1, 2, 3}));
    EXPECT_EQ(w.SaveDialog1.initial_dir, "/elsewhere");
    EXPECT_EQ(program.State.ShowFileName, Path("New.lrt"));
    host.confirm_answers = {true};
    SaveAs(Path("Old.lrt"));
    EXPECT_EQ(Read(Path("Old.lrt")), Image());

    // Save writes the show's file without a question.
    program.Show.Set(plPan, 1, 1, 99);
    host.log.clear();
    Save();
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(Read(Path("Old.lrt")), Image());
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(ShowFilesTest, ARoundTripThroughAFileIsByteIdentical) {
    Bytes image = ShowImage(5);
    for (std::size_t i = 360400; i < 400000; ++i) image[i] = static_cast<std::uint8_t>(i);  // rows nobody writes
    for (int s = 20; s < 100; ++s) image[s * 4] = 0x99;                                     // scenes 21..100
    Write(Path("in.lrt"), image);
    Open(Path("in.lrt"));
    SaveAs(Path("out.lrt"));
    EXPECT_TRUE(Read(Path("out.lrt")) == image);
}

TEST_F(ShowFilesTest, AFailedSaveKeepsThePreviousFileAndSaysWhy) {
    Write(Path("keep.lrt"), Bytes{9, 9});
    // Root may write into any folder whose mode forbids it; sysfs refuses even root.
    const bool root = geteuid() == 0;
    const std::string locked = root ? "/sys" : Path("locked");
    if (!root) {
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {Path("no-folder/x.lrt"), "error: Ung\xC3\xBCltiger Dateiname"},
        {locked + "/x.lrt", "error: Dateizugriff verweigert"},
    };
    for (const auto& c : cases) {
        host.log.clear();
        SaveAs(c.path);
        EXPECT_EQ(host.log, (std::vector<std::string>{"save dialog", c.error})) << c.path;
        EXPECT_EQ(program.State.ShowFileName, "Unbenannt");
        EXPECT_EQ(w.SaveDialog1.initial_dir, "C:");
    }
    EXPECT_EQ(Read(Path("keep.lrt")), (Bytes{9, 9}));
}

TEST_F(ShowFilesTest, FileErrorTextsByCode) {
    const struct {
        int err;
        const char* text;
    } cases[] = {{EMFILE,
                  "Zu viele ge\xC3\xB6"
                  "ffnete Dateien"},
                 {EACCES, "Dateizugriff verweigert"},
                 {EROFS, "Dateizugriff verweigert"},
                 {ENOSPC, "E/A-Fehler 28"}};
    for (const auto& c : cases) EXPECT_EQ(FileErrorText(c.err, Path("x")), c.text) << c.err;
}

}  // namespace
}  // namespace lumiroute::testing
