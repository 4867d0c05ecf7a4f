// SPDX-License-Identifier: GPL-3.0-or-later
// A changed show is not dropped without a question: ending the program and opening
// another show ask whether to save it first.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "temp_folder.h"

namespace lumiroute::testing {
namespace {

using Op = RecordingDmx::Op;

const std::string kQuestion = "question: Die Show wurde ge\xC3\xA4ndert. Speichern?";

class ChangedShowTest : public ProgramTest {
protected:
    ChangedShowTest() { StartUp(); }

    // Step 1 of scene 1 gets colour 36.
    void ChangeShow() {
        Click("BtnEdit");
        Click("VFarbe3");
        Click("BtnExit");
        dmx.Clear();
        host.log.clear();
    }
    void Open(std::optional<std::string> path) {
        host.dialog_answers.push_back(std::move(path));
        User([&] { w.Get<MenuItem>("ffnen1").Click(); });
    }
    std::string SavedShow() {
        ShowData show;
        show.InitShowData(1000, {128, 128, 232, 0, 0, 245, 124, 76});
        show.Set(plPan, 1, 1, 77);
        return folder.WriteShow("other.lrt", show);
    }
    int Colour() { return program.Show.At(plColor, 1, 1); }
    bool Exists(const std::string& name) { return std::filesystem::exists(folder.Path(name)); }

    TempFolder folder;
};

TEST_F(ChangedShowTest, AnUnchangedShowIsReplacedWithoutAQuestion) {
    // EDIT and EXIT that store the values the step had change nothing.
    Click("BtnEdit");
    Click("BtnExit");
    host.log.clear();
    const std::string other = SavedShow();
    dmx.Clear();
    Open(other);
    EXPECT_EQ(host.log, std::vector<std::string>{"open dialog"});
    EXPECT_EQ(program.Show.At(plPan, 1, 1), 77);
    // As Open always was: the recall's seven frames, then the blackout.
    EXPECT_EQ(dmx.Count(Op::Set), 7 * 8 + 2);
    // The opened show is the new yardstick.
    dmx.Clear();
    host.log.clear();
    Open(std::nullopt);
    EXPECT_EQ(host.log, std::vector<std::string>{"open dialog"});
}

TEST_F(ChangedShowTest, OpeningAnotherShowAsksFirst) {
    const struct {
        const char* what;
        Answer answer;
        std::optional<std::string> save_as;  // the save dialog's answer, for Yes
        std::vector<std::string> shown;
        bool opened;
        const char* saved;  // the file the show went to, if any
    } cases[] = {
        {"no: as before", Answer::No, {}, {kQuestion, "open dialog"}, true, ""},
        {"cancel: nothing happens", Answer::Cancel, {}, {kQuestion}, false, ""},
        {"yes: saved first", Answer::Yes, "saved.lrt", {kQuestion, "save dialog", "open dialog"}, true, "saved.lrt"},
        {"yes, save dialog called off", Answer::Yes, std::nullopt, {kQuestion, "save dialog"}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRig r;
        r.StartUp();
        r.Click("BtnEdit");
        r.Click("VFarbe3");
        r.Click("BtnExit");
        r.dmx.Clear();
        r.host.log.clear();
        r.host.question_answers = {c.answer};
        if (c.answer == Answer::Yes)
            r.host.dialog_answers.push_back(c.save_as ? std::optional(folder.Path(*c.save_as)) : std::nullopt);
        r.host.dialog_answers.push_back(SavedShow());
        r.User([&] { r.w.Get<MenuItem>("ffnen1").Click(); });
        EXPECT_EQ(r.host.log, c.shown);
        EXPECT_EQ(r.program.Show.At(plPan, 1, 1), c.opened ? 77 : 128);
        EXPECT_EQ(r.program.Show.At(plColor, 1, 1), c.opened ? 0 : 36);
        // Called off: not even the recall and blackout of a cancelled open dialog.
        EXPECT_EQ(r.dmx.Count(Op::Set) > 0, c.opened);
        if (*c.saved) {
            EXPECT_TRUE(Exists(c.saved));
            std::filesystem::remove(folder.Path(c.saved));
        }
    }
}

TEST_F(ChangedShowTest, YesSavesANamedShowIntoItsFileAndAFailedSaveKeepsTheShow) {
    Open(SavedShow());
    ChangeShow();
    host.question_answers = {Answer::Yes};
    Open(std::nullopt);
    EXPECT_EQ(host.log, (std::vector<std::string>{kQuestion, "open dialog"}));
    // The file now holds the changed show.
    ShowData saved;
    auto image = std::make_unique<ShowData::Image>();
    std::ifstream(folder.Path("other.lrt"), std::ios::binary)
        .read(reinterpret_cast<char*>(image->data()), static_cast<std::streamsize>(image->size()));
    saved.ReadImage(*image);
    EXPECT_EQ(saved.At(plColor, 1, 1), 36);

    // Its folder gone, the save fails: the error ends the command before the dialog.
    ChangeShow();
    Click("BtnEdit");
    Click("VFarbe2");
    Click("BtnExit");
    host.log.clear();
    std::filesystem::remove_all(folder.Path(""));
    host.question_answers = {Answer::Yes};
    Open(std::nullopt);
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[0], kQuestion);
    EXPECT_EQ(host.log[1].rfind("error: ", 0), 0u) << host.log[1];
    EXPECT_EQ(Colour(), 22);
}

TEST_F(ChangedShowTest, EndingAsksByTheMenuAndByTheCloseBox) {
    const struct {
        const char* what;
        Answer answer;
        bool ends;
    } cases[] = {{"no", Answer::No, true}, {"cancel", Answer::Cancel, false}, {"yes, saved", Answer::Yes, true}};
    for (const auto& c : cases) {
        for (bool by_menu : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (by_menu ? " by the menu" : " by the close box"));
            ProgramRig r;
            r.StartUp();
            r.Click("BtnEdit");
            r.Click("VFarbe3");
            r.Click("BtnExit");
            r.dmx.Clear();
            r.host.log.clear();
            r.host.question_answers = {c.answer};
            r.host.dialog_answers = {folder.Path("end.lrt")};
            bool ends;
            if (by_menu) {
                r.User([&] { r.w.Beenden1.Click(); });
                ends = r.host.Count("close") == 1;
                // The window's own close then asks no more.
                if (c.ends) EXPECT_TRUE(r.program.FormCloseQuery());
            } else {
                ends = r.program.FormCloseQuery();
            }
            EXPECT_EQ(ends, c.ends);
            EXPECT_EQ(r.dmx.Count(Op::Close), by_menu && c.ends ? 1 : 0);
            if (ends) {
                r.program.FormDestroy();
                EXPECT_TRUE(r.program.FormCloseQuery());  // quitting closes it once more
            }
            EXPECT_EQ(r.host.Count(kQuestion), 1);
            EXPECT_EQ(Exists("end.lrt"), c.answer == Answer::Yes);
            std::filesystem::remove(folder.Path("end.lrt"));
        }
    }
}

TEST_F(ChangedShowTest, AnUnchangedOrSavedShowEndsWithoutAQuestionOrAnEventOfItsOwn) {
    EXPECT_TRUE(program.FormCloseQuery());
    EXPECT_TRUE(dmx.calls.empty());
    ChangeShow();
    host.dialog_answers = {folder.Path("kept.lrt")};
    Click("BtnSpeichern");
    dmx.Clear();
    host.log.clear();
    EXPECT_TRUE(program.FormCloseQuery());
    User([&] { w.Beenden1.Click(); });
    EXPECT_EQ(host.log, std::vector<std::string>{"close"});
    EXPECT_EQ(dmx.calls, (std::vector<RecordingDmx::Call>{{Op::Close}, {Op::EndOfEvent}}));
}

TEST_F(ChangedShowTest, APlayingSceneGoesOnWhileTheQuestionIsOpen) {
    program.Show.Set(plSteps, 1, 1, 2);
    program.Show.Set(plTime, 1, 1, 100);
    program.Show.Set(plTime, 2, 1, 100);
    User([&] { w.Get<ComboBox>("ComboBoxShow").Select(0); });
    Click("BtnPlay");
    std::vector<int> steps;
    host.while_modal = [&] {
        for (int i = 0; i < 3; ++i) {
            clock.Advance(100);
            steps.push_back(program.State.CurStep);
        }
    };
    host.question_answers = {Answer::Cancel};
    EXPECT_FALSE(program.FormCloseQuery());
    EXPECT_EQ(steps, (std::vector<int>{2, 1, 2}));
    EXPECT_TRUE(w.TimerSteps.Enabled());
}

}  // namespace
}  // namespace lumiroute::testing
