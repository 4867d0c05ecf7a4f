// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the program's window icon, which it draws in code, into PNG files for the
// desktop's icon theme, so the menu shows the same mirror and beam as the window.
//
//   render_icon DIR   writes DIR/SIZExSIZE/apps/lumiroute.png for each theme size

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "ui/glyphs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    // No display at build time; the offscreen platform paints just the same.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QIcon icon = lumiroute::ui::WindowIcon();
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QString("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(side);
        const QPixmap pm = icon.pixmap(QSize(side, side));
        if (!QDir().mkpath(folder) || pm.size() != QSize(side, side) || !pm.save(folder + "/lumiroute.png", "PNG")) {
            std::fprintf(stderr, "render_icon: cannot write %s/lumiroute.png\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
