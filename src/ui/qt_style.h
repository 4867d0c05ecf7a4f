// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the models' fonts, colours and pointers look in Qt.

#include <QColor>
#include <QCursor>
#include <QDialog>
#include <QFont>
#include <QProxyStyle>
#include <string>

#include "controls/controls.h"

namespace lumiroute::ui {

QFont ToQFont(const Font& font);
QCursor ToQCursor(int cursor);
// A named system colour; `fallback` where the name is empty or unknown.
QColor ToQColor(const std::string& name, const QColor& fallback = QColor());

// The small dialogs' look: their font and the button face as their ground.
void SetDialogFace(QDialog& dialog);

// Qt's German translation, so standard buttons read "&Ja", "&Nein", "Abbrechen", "OK".
// Call once, before any box is created.
bool InstallGermanStandardTexts();

// The application style with an adjustable hint pause.
class HintPauseStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int hint_pause_ms = 700;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override;
};

}  // namespace lumiroute::ui
