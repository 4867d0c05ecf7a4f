// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scene editor: EDIT, step forward and back, END SCENE, EXIT and the four step
// time buttons. Leaving a step stores it; entering a step recalls it, so the controls
// always show the step being edited. CurStep stays within 1..100 through the buttons'
// enabled states alone.

#include "controls/controls.h"
#include "panel/live_output.h"
#include "show/show_data.h"
#include "show/show_state.h"
#include "show/step_recall.h"

namespace lumiroute {

struct EditorControls {
    SpeedButton *BtnEdit = nullptr, *BtnExit = nullptr, *BtnEnd = nullptr;
    SpeedButton *BtnStepVor = nullptr, *BtnStepZu = nullptr;
    SpeedButton *BtnSecPlu = nullptr, *BtnSecMin = nullptr, *BtnMsecPlu = nullptr, *BtnMsecMin = nullptr;
    ComboBox* ComboBoxShow = nullptr;
    SpeedButton *BtnLaden = nullptr, *BtnSpeichern = nullptr, *BtnPlay = nullptr;
    MenuItem *Datei1 = nullptr, *Speichern1 = nullptr, *Speichernunter1 = nullptr;
    Control* Label50 = nullptr;  // the monitor's step count

    static EditorControls Of(const MainWindow& window);
};

class SceneEditor {
public:
    SceneEditor(EditorControls controls, ShowData& show, ShowState& state, StepRecall& recall, LiveOutput& output)
        : c_(controls), show_(show), state_(state), recall_(recall), output_(output) {}

    void Bind();

    void BtnEditClick();
    void BtnStepVorClick();
    void BtnStepZuClick();
    void BtnEndClick();
    void BtnExitClick();
    void BtnSecPluClick();
    void BtnSecMinClick();
    void BtnMsecPluClick();
    void BtnMsecMinClick();

private:
    // The scene being edited: the list's entry, which the editor keeps from changing.
    int Scene() const { return c_.ComboBoxShow->ItemIndex() + 1; }
    void StoreCurrentStep();
    // END SCENE and EXIT share the way back to idle.
    void LeaveEditing();
    void ShowIdleStep();
    // StepTime, StepSeconds and StepHundredths move together and the display follows;
    // a move past the range of a step time does nothing.
    void MoveStepTime(int seconds, int hundredths, int ms);

    EditorControls c_;
    ShowData& show_;
    ShowState& state_;
    StepRecall& recall_;
    LiveOutput& output_;
};

}  // namespace lumiroute
