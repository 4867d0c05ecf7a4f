// SPDX-License-Identifier: GPL-3.0-or-later
#include "show/scene_editor.h"

#include <cstdint>
#include <string>

#include "panel/main_window.h"

namespace lumiroute {

EditorControls EditorControls::Of(const MainWindow& w) {
    EditorControls c;
    auto button = [&w](const char* name) { return &w.Get<SpeedButton>(name); };
    c.BtnEdit = button("BtnEdit");
    c.BtnExit = button("BtnExit");
    c.BtnEnd = button("BtnEnd");
    c.BtnStepVor = button("BtnStepVor");
    c.BtnStepZu = button("BtnStepZu");
    c.BtnSecPlu = button("BtnSecPlu");
    c.BtnSecMin = button("BtnSecMin");
    c.BtnMsecPlu = button("BtnMsecPlu");
    c.BtnMsecMin = button("BtnMsecMin");
    c.ComboBoxShow = &w.Get<ComboBox>("ComboBoxShow");
    c.BtnLaden = button("BtnLaden");
    c.BtnSpeichern = button("BtnSpeichern");
    c.BtnPlay = button("BtnPlay");
    c.Datei1 = &w.Get<MenuItem>("Datei1");
    c.Speichern1 = &w.Get<MenuItem>("Speichern1");
    c.Speichernunter1 = &w.Get<MenuItem>("Speichernunter1");
    c.Label50 = &w.Get<Control>("Label50");
    return c;
}

void SceneEditor::Bind() {
    c_.BtnEdit->OnClick = [this] { BtnEditClick(); };
    c_.BtnStepVor->OnClick = [this] { BtnStepVorClick(); };
    c_.BtnStepZu->OnClick = [this] { BtnStepZuClick(); };
    c_.BtnEnd->OnClick = [this] { BtnEndClick(); };
    c_.BtnExit->OnClick = [this] { BtnExitClick(); };
    c_.BtnSecPlu->OnClick = [this] { BtnSecPluClick(); };
    c_.BtnSecMin->OnClick = [this] { BtnSecMinClick(); };
    c_.BtnMsecPlu->OnClick = [this] { BtnMsecPluClick(); };
    c_.BtnMsecMin->OnClick = [this] { BtnMsecMinClick(); };
}

void SceneEditor::StoreCurrentStep() { show_.StoreStep(state_.CurStep, Scene(), state_.StepTime, output_.LiveValues); }

void SceneEditor::BtnEditClick() {
    for (SpeedButton* b : {c_.BtnSecPlu, c_.BtnSecMin, c_.BtnMsecPlu, c_.BtnMsecMin}) b->SetEnabled(true);
    c_.ComboBoxShow->SetEnabled(false);
    c_.BtnExit->SetEnabled(true);
    c_.BtnStepVor->SetEnabled(true);
    c_.BtnStepZu->SetEnabled(false);
    for (SpeedButton* b : {c_.BtnLaden, c_.BtnSpeichern, c_.BtnEdit, c_.BtnPlay}) b->SetEnabled(false);
    c_.Datei1->SetEnabled(false);
    // The recall shows the step number and the step.
    recall_.RecallStep();
    output_.ApplyShutter();
}

void SceneEditor::BtnStepVorClick() {
    const int n = state_.CurStep;
    // The step about to be entered is the last one.
    if (n > 98) c_.BtnStepVor->SetEnabled(false);
    StoreCurrentStep();
    state_.CurStep = static_cast<std::uint8_t>(n + 1);
    recall_.RecallStep();
    output_.ApplyShutter();
    if (state_.CurStep > 1) {
        c_.BtnStepZu->SetEnabled(true);
        c_.BtnEnd->SetEnabled(true);
    }
}

void SceneEditor::BtnStepZuClick() {
    const int n = state_.CurStep;
    // The step about to be entered is the first one.
    if (n < 3) {
        c_.BtnStepZu->SetEnabled(false);
        c_.BtnEnd->SetEnabled(false);
    }
    StoreCurrentStep();
    state_.CurStep = static_cast<std::uint8_t>(n - 1);
    recall_.RecallStep();
    output_.ApplyShutter();
    if (state_.CurStep < 100) c_.BtnStepVor->SetEnabled(true);
}

void SceneEditor::LeaveEditing() {
    c_.ComboBoxShow->SetEnabled(true);
    for (SpeedButton* b :
         {c_.BtnSecPlu, c_.BtnSecMin, c_.BtnMsecPlu, c_.BtnMsecMin, c_.BtnEnd, c_.BtnExit, c_.BtnStepVor})
        b->SetEnabled(false);
    c_.BtnLaden->SetEnabled(true);
    c_.BtnEdit->SetEnabled(true);
    c_.Datei1->SetEnabled(true);
    c_.BtnStepZu->SetEnabled(false);
}

void SceneEditor::ShowIdleStep() {
    state_.CurStep = 1;
    // The recall has already shown step "1" and its monitor row.
    recall_.RecallStep();
    c_.Label50->SetCaption(std::to_string(state_.SceneSteps));
}

void SceneEditor::BtnEndClick() {
    const int n = state_.CurStep;
    const int scene = Scene();
    LeaveEditing();
    c_.BtnPlay->SetEnabled(true);
    state_.SceneSteps = static_cast<std::uint8_t>(n);
    StoreCurrentStep();
    show_.Set(plSteps, 1, scene, n);
    ShowIdleStep();
    c_.Speichern1->SetEnabled(true);
    c_.Speichernunter1->SetEnabled(true);
    c_.BtnSpeichern->SetEnabled(true);
    output_.Blackout();
}

void SceneEditor::BtnExitClick() {
    const int scene = Scene();
    LeaveEditing();
    StoreCurrentStep();
    ShowIdleStep();
    // EXIT has stored a step: there is something to save whatever the scene's length.
    c_.Speichern1->SetEnabled(true);
    c_.Speichernunter1->SetEnabled(true);
    c_.BtnSpeichern->SetEnabled(true);
    // Disabled by EDIT; only a playable scene turns it on again.
    if (show_.At(plSteps, 1, scene) > 1) c_.BtnPlay->SetEnabled(true);
    output_.Blackout();
}

// ---- step time: 100 ms steps between 00:10 and 21:90 ----

void SceneEditor::MoveStepTime(int seconds, int hundredths, int ms) {
    // A time from a file may already stand at the largest a step holds.
    const long long time = static_cast<long long>(state_.StepTime) + ms;
    if (time > INT32_MAX || time < INT32_MIN) return;
    state_.StepTime = static_cast<std::int32_t>(time);
    state_.StepSeconds += seconds;
    state_.StepHundredths += hundredths;
    recall_.ShowStepTime();
}

void SceneEditor::BtnSecPluClick() {
    if (state_.StepSeconds <= 20) MoveStepTime(1, 0, 1000);
}

void SceneEditor::BtnSecMinClick() {
    const ShowState& s = state_;
    if ((s.StepSeconds >= 2 && s.StepSeconds <= 21) || (s.StepSeconds == 1 && s.StepHundredths >= 9))
        MoveStepTime(-1, 0, -1000);
    else if (s.StepSeconds == 1)
        // The last second becomes a tenth, so the time never reaches zero.
        MoveStepTime(-1, 10, -900);
}

void SceneEditor::BtnMsecPluClick() {
    if (state_.StepHundredths < 90) MoveStepTime(0, 10, 100);
}

void SceneEditor::BtnMsecMinClick() {
    const ShowState& s = state_;
    const bool lower = s.StepSeconds == 0 ? s.StepHundredths >= 20 : s.StepHundredths >= 10;
    if (lower) MoveStepTime(0, -10, -100);
}

}  // namespace lumiroute
