// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/about_box.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "ui/glyphs.h"
#include "ui/qt_style.h"

namespace lumiroute::ui {

namespace {

// A panel with a lowered outer and a raised inner bevel, one pixel each.
class BevelPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor face = palette().color(QPalette::Window);
        const QColor light = face.lighter(140), shadow = face.darker(150);
        auto bevel = [&p](QRect r, const QColor& top_left, const QColor& bottom_right) {
            p.setPen(top_left);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(bottom_right);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        };
        bevel(rect(), shadow, light);
        bevel(rect().adjusted(1, 1, -1, -1), light, shadow);
    }
};

QLabel* PlacedLabel(QWidget* parent, const char* name, const QString& text, QPoint at) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(at);
    label->adjustSize();
    return label;
}

}  // namespace

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("AboutBox");
    setWindowTitle("Info");
    SetDialogFace(*this);
    setFixedSize(298, 213);

    auto* panel = new BevelPanel(this);
    panel->setObjectName("Panel1");
    panel->setGeometry(8, 8, 281, 161);

    auto* icon = new QLabel(panel);
    icon->setObjectName("ProgramIcon");
    icon->setGeometry(8, 8, 65, 57);
    icon->setPixmap(AboutPicture());
    icon->setScaledContents(true);

    QLabel* product = PlacedLabel(panel, "ProductName", "Programm: Lumiroute", {88, 16});
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    product->adjustSize();
    PlacedLabel(panel, "Version", "Version: 1.0", {88, 40});

    PlacedLabel(panel, "Author", QString::fromUtf8("Lumiroute \xE2\x80\x93 DMX-Steuerung f\xC3\xBCr Scanner"), {8, 80});
    QLabel* address = PlacedLabel(panel, "Address", QString::fromUtf8("Quelltext frei verf\xC3\xBCgbar"), {62, 96});
    address->setWordWrap(true);
    address->resize(71, address->heightForWidth(71));
    PlacedLabel(panel, "Contact", "Fragen und Fehler: im Projekt melden", {35, 136});

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setGeometry(111, 180, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
    // Without a cancel button Escape has nothing to press; the box stays open.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutBox::showEvent(QShowEvent* event) {
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

}  // namespace lumiroute::ui
