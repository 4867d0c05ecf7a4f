// SPDX-License-Identifier: GPL-3.0-or-later
#include "show/show_files.h"

#include "controls/errors.h"
#include "panel/main_window.h"
#include "show/show_file.h"

namespace lumiroute {

ShowFileControls ShowFileControls::Of(MainWindow& w) {
    ShowFileControls c;
    c.LabelShowName = &w.Get<Control>("LabelShowName");
    c.ffnen1 = &w.Get<MenuItem>("ffnen1");
    c.Speichern1 = &w.Get<MenuItem>("Speichern1");
    c.Speichernunter1 = &w.Get<MenuItem>("Speichernunter1");
    c.BtnLaden = &w.Get<SpeedButton>("BtnLaden");
    c.BtnSpeichern = &w.Get<SpeedButton>("BtnSpeichern");
    c.BtnPlay = &w.Get<SpeedButton>("BtnPlay");
    c.OpenDialog1 = &w.OpenDialog1;
    c.SaveDialog1 = &w.SaveDialog1;
    return c;
}

ShowFiles::ShowFiles(ShowFileControls controls, ShowData& show, ShowState& state, StepRecall& recall,
                     LiveOutput& output, Host& host)
    : c_(controls),
      show_(show),
      state_(state),
      recall_(recall),
      output_(output),
      host_(host),
      // Every byte is written before one is read (a whole file, or the whole show), so
      // its pages stay untouched, and cost no memory, until the first Open or Save.
      buffer_(std::make_unique_for_overwrite<ShowData::Image>()),
      kept_(std::make_unique<ShowData::Image>()) {}

void ShowFiles::Bind() {
    c_.ffnen1->OnClick = [this] { FileOpen(); };
    c_.BtnLaden->OnClick = [this] { FileOpen(); };
    c_.Speichern1->OnClick = [this] { FileSave(); };
    c_.BtnSpeichern->OnClick = [this] { FileSave(); };
    c_.Speichernunter1->OnClick = [this] { FileSaveAs(); };
}

void ShowFiles::EnableSaving() {
    c_.Speichern1->SetEnabled(true);
    c_.Speichernunter1->SetEnabled(true);
    c_.BtnSpeichern->SetEnabled(true);
}

void ShowFiles::KeepAsSaved() { show_.WriteImage(*kept_); }

bool ShowFiles::ShowChanged() const { return !show_.HasImage(*kept_); }

bool ShowFiles::MayDropShow() {
    if (!ShowChanged()) return true;
    switch (host_.AskYesNoCancel("Die Show wurde ge\xC3\xA4ndert. Speichern?")) {
        case Answer::Yes:
            FileSave();
            // A save dialog called off, or an overwrite refused, saved nothing.
            return !ShowChanged();
        case Answer::No: return true;
        case Answer::Cancel: break;
    }
    return false;
}

void ShowFiles::FileOpen() {
    if (!MayDropShow()) return;
    if (const auto path = host_.RunOpenDialog(*c_.OpenDialog1)) {
        c_.OpenDialog1->file_name = FileNameOf(*path);
        // The whole file is read and checked before anything changes: a file that fails
        // to open or is no show (not a regular file, too short, values no show can hold)
        // leaves the show, its name and the output as they were, so a later Save cannot
        // overwrite the file that failed.
        ReadShowFile(*path, *buffer_);
        show_.ReadImage(*buffer_);
        KeepAsSaved();
        state_.ShowFileName = *path;
        c_.LabelShowName->SetCaption(ShowNameOf(*path));
        c_.OpenDialog1->initial_dir = FolderOf(*path);
        // The selected scene's count, which playback and the save commands follow.
        state_.SceneSteps = static_cast<std::uint8_t>(CheckRange(show_.At(plSteps, 1, state_.CurScene), 0, 255));
        if (state_.SceneSteps >= 2) {
            EnableSaving();
            c_.BtnPlay->SetEnabled(true);
        }
    }
    recall_.RecallStep();
    output_.Blackout();
}

void ShowFiles::FileSave() {
    if (state_.ShowFileName == "Unbenannt") {
        FileSaveAs();
        return;
    }
    Write(state_.ShowFileName);
}

void ShowFiles::FileSaveAs() {
    const auto path = host_.RunSaveDialog(*c_.SaveDialog1);
    if (!path) return;
    c_.SaveDialog1->file_name = FileNameOf(*path);
    if (FileExists(*path) && !host_.Confirm("Die Datei" + *path +
                                            " existiert bereits. \xC3\x9C"
                                            "berschreiben?"))
        return;
    Write(*path);
    c_.SaveDialog1->initial_dir = FolderOf(*path);
    // The show now lives in the file just written: the next Save goes there too, never
    // silently into the file opened before.
    state_.ShowFileName = *path;
    c_.LabelShowName->SetCaption(ShowNameOf(*path));
}

void ShowFiles::Write(const std::string& path) {
    show_.WriteImage(*buffer_);
    WriteShowFile(path, *buffer_);
    KeepAsSaved();
}

}  // namespace lumiroute
