// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The show file commands: Open, Save and Save As, from the Show menu and the Scene
// Setter's buttons.

#include <memory>

#include "controls/controls.h"
#include "controls/file_dialog.h"
#include "controls/host.h"
#include "panel/live_output.h"
#include "show/show_data.h"
#include "show/show_state.h"
#include "show/step_recall.h"

namespace lumiroute {

struct ShowFileControls {
    Control* LabelShowName = nullptr;
    MenuItem *ffnen1 = nullptr, *Speichern1 = nullptr, *Speichernunter1 = nullptr;
    SpeedButton *BtnLaden = nullptr, *BtnSpeichern = nullptr, *BtnPlay = nullptr;
    FileDialogSettings* OpenDialog1 = nullptr;
    FileDialogSettings* SaveDialog1 = nullptr;

    static ShowFileControls Of(MainWindow& window);
};

class ShowFiles {
public:
    ShowFiles(ShowFileControls controls, ShowData& show, ShowState& state, StepRecall& recall, LiveOutput& output,
              Host& host);

    void Bind();

    void FileOpen();
    void FileSave();
    void FileSaveAs();

    // The show as it stands is the one in its file (or the start-up show): a later
    // change makes dropping it ask first.
    void KeepAsSaved();
    // Whether the show's bytes differ from those it had at start-up, at its last Open
    // or at its last save.
    bool ShowChanged() const;
    // Before the show is closed or replaced: a changed show asks whether to save it
    // first. False when the operator calls it off or the save did not happen; a save
    // that fails ends the event with its error.
    bool MayDropShow();

private:
    // Writes the show to `path`; a FileError on failure, with the old file intact.
    void Write(const std::string& path);
    void EnableSaving();

    ShowFileControls c_;
    ShowData& show_;
    ShowState& state_;
    StepRecall& recall_;
    LiveOutput& output_;
    Host& host_;
    // Where a file's bytes wait until the whole file was read; made once.
    std::unique_ptr<ShowData::Image> buffer_;
    // The show's bytes at start-up, at its last Open or at its last save.
    std::unique_ptr<ShowData::Image> kept_;
};

}  // namespace lumiroute
