// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_style.h"

#include <QApplication>
#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "ui/glyphs.h"

namespace lumiroute::ui {

QFont ToQFont(const Font& font) {
    // Metric-compatible stand-ins that Debian ships: Liberation Sans for Arial and
    // MS Sans Serif, DejaVu Sans for Verdana.
    QString family = QString::fromStdString(font.family);
    if (family == "Arial" || family == "MS Sans Serif") family = "Liberation Sans";
    if (family == "Verdana") family = "DejaVu Sans";
    QFont f(family);
    f.setPixelSize(font.height);
    f.setBold(font.bold);
    return f;
}

QCursor ToQCursor(int cursor) {
    switch (cursor) {
        case crHandPoint: return QCursor(Qt::PointingHandCursor);
        case crNoDrop: return QCursor(Qt::ForbiddenCursor);
        case crBeam: return BeamCursor();
        default: return QCursor(Qt::ArrowCursor);
    }
}

QColor ToQColor(const std::string& name, const QColor& fallback) {
    if (name.empty()) return fallback;
    QColor c = SystemColor(name);
    return c.isValid() ? c : fallback;
}

void SetDialogFace(QDialog& dialog) {
    dialog.setFont(ToQFont(Font{11, false, "MS Sans Serif", ""}));
    QPalette face = dialog.palette();
    face.setColor(QPalette::Window, SystemColor("clBtnFace"));
    dialog.setPalette(face);
    dialog.setAutoFillBackground(true);
}

bool InstallGermanStandardTexts() {
    auto* translator = new QTranslator(qApp);
    if (!translator->load(QLocale(QLocale::German), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QApplication::installTranslator(translator);
}

int HintPauseStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* ret) const {
    if (hint == SH_ToolTip_WakeUpDelay) return hint_pause_ms;
    if (hint == SH_ToolTip_FallAsleepDelay) return 0;
    return QProxyStyle::styleHint(hint, option, widget, ret);
}

}  // namespace lumiroute::ui
