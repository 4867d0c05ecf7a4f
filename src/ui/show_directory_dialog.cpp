// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/show_directory_dialog.h"

#include <QPushButton>

#include "ui/glyphs.h"
#include "ui/qt_style.h"

namespace lumiroute::ui {

namespace {

QPushButton* PictureButton(QWidget* parent, const char* name, const QString& text, const char* glyph, QRect geometry) {
    auto* button = new QPushButton(QIcon(Glyph(glyph, QSize(16, 16))), text, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setIconSize(QSize(16, 16));
    return button;
}

}  // namespace

ShowDirectoryDialog::ShowDirectoryDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("Form2");
    setWindowTitle(QString::fromUtf8("Verzeichnis f\xC3\xBCr Shows ausw\xC3\xA4hlen"));
    SetDialogFace(*this);
    setFixedSize(422, 256);
    // Placed once; afterwards it opens wherever the operator last dragged it.
    move(82, 129);

    QPushButton* ok = PictureButton(this, "BitBtn1", "OK", "button:ok", {312, 224, 97, 25});
    ok->setCursor(Qt::PointingHandCursor);
    ok->setDefault(true);
    // Closing a modal window ends it with Cancel, whatever result the button's kind
    // had set just before.
    connect(ok, &QPushButton::clicked, this, &QDialog::reject);

    QPushButton* cancel = PictureButton(this, "BitBtn2", "Abbrechen", "button:cancel", {200, 224, 105, 25});
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace lumiroute::ui
