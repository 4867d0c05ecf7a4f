// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/rig_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/glyphs.h"
#include "ui/qt_style.h"

namespace lumiroute::ui {

namespace {

QCheckBox* Box(QWidget* parent, const QString& name, int slot, const QString& tip) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(name + QString::number(slot));
    box->setToolTip(tip);
    return box;
}

}  // namespace

RigDialog::RigDialog(const RigForm& form, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      shown_(form) {
    setObjectName("RigDialog");
    setWindowTitle("Scanner");
    SetDialogFace(*this);

    auto* outer = new QVBoxLayout(this);
    follow_selected_ = new QCheckBox(QString::fromUtf8("Scanner mit gedr\xC3\xBC"
                                                       "cktem Knopf folgen Scanner &1"),
                                     this);
    follow_selected_->setObjectName("RigFollowSelected");
    outer->addWidget(follow_selected_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    const QString headers[] = {"Scanner",           "Adresse",           "Folgt", "Pan umkehren", "Tilt umkehren",
                               "Pan/Tilt tauschen", "Versatz (Schritte)"};
    for (int col = 0; col < 7; ++col) {
        auto* header = new QLabel(headers[col], this);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        grid->addWidget(header, 0, col, col == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
    }
    // Created row by row, so that Tab walks each slot's row before the next.
    for (int k = 1; k <= kSlots; ++k) {
        Row& row = rows_[k - 1];
        auto* name = new QLabel(k == 1 ? QString::fromUtf8("1 (f\xC3\xBChrt)") : QString::number(k), this);
        grid->addWidget(name, k, 0);
        row.address = new QLabel(this);
        row.address->setObjectName("RigAddress" + QString::number(k));
        row.address->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(row.address, k, 1);
        row.follows = Box(this, "RigFollows", k, "folgt Scanner 1");
        row.invert_pan = Box(this, "RigInvertPan", k, "Pan umgekehrt");
        row.invert_tilt = Box(this, "RigInvertTilt", k, "Tilt umgekehrt");
        row.swap = Box(this, "RigSwap", k, "Pan und Tilt getauscht");
        row.offset = new QSpinBox(this);
        row.offset->setObjectName("RigOffset" + QString::number(k));
        row.offset->setRange(0, kMaxStepOffset);
        row.offset->setToolTip("so viele Schritte voraus, solange eine Szene spielt");
        QWidget* cells[] = {row.follows, row.invert_pan, row.invert_tilt, row.swap, row.offset};
        for (int col = 0; col < 5; ++col) {
            grid->addWidget(cells[col], k, col + 2, Qt::AlignHCenter);
            // Slot 1 is the one the others follow: it has nothing to set.
            cells[col]->setEnabled(k >= 2);
        }
    }
    outer->addLayout(grid);

    // The fan apart on the left; Cancel, then OK, as in the program's other dialogs.
    auto* buttons = new QHBoxLayout;
    auto* fan = new QPushButton(QString::fromUtf8("&F\xC3\xA4"
                                                  "cher"),
                                this);
    fan->setObjectName("RigFan");
    fan->setToolTip(
        QString::fromUtf8("jeden zweiten folgenden Scanner in Pan umkehren, beim zweiten Mal zur\xC3\xBC"
                          "ck"));
    fan->setAutoDefault(false);
    buttons->addWidget(fan);
    buttons->addStretch();
    auto* cancel = new QPushButton(QIcon(Glyph("button:cancel", QSize(16, 16))), "Abbrechen", this);
    cancel->setObjectName("RigCancel");
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    auto* ok = new QPushButton(QIcon(Glyph("button:ok", QSize(16, 16))), "OK", this);
    ok->setObjectName("RigOk");
    ok->setDefault(true);
    buttons->addWidget(ok);
    outer->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(fan, &QPushButton::clicked, this, [this] { Show(FanForm(Form())); });

    Show(form);
    follow_selected_->setFocus();
    setFixedSize(sizeHint());
}

void RigDialog::Show(const RigForm& form) {
    shown_ = form;
    follow_selected_->setChecked(form.follow_selected);
    for (const RigRow& r : form.rows) {
        Row& row = rows_.at(r.slot - 1);
        row.address->setText(QString::number(r.address));
        row.follows->setChecked(r.follows);
        row.invert_pan->setChecked(r.mounting.invert_pan);
        row.invert_tilt->setChecked(r.mounting.invert_tilt);
        row.swap->setChecked(r.mounting.swap);
        row.offset->setValue(r.mounting.offset);
    }
}

RigForm RigDialog::Form() const {
    RigForm form = shown_;
    form.follow_selected = follow_selected_->isChecked();
    for (RigRow& r : form.rows) {
        if (!r.Editable()) continue;
        const Row& row = rows_.at(r.slot - 1);
        r.follows = row.follows->isChecked();
        r.mounting = {.invert_pan = row.invert_pan->isChecked(),
                      .invert_tilt = row.invert_tilt->isChecked(),
                      .swap = row.swap->isChecked(),
                      .offset = row.offset->value()};
    }
    return form;
}

}  // namespace lumiroute::ui
