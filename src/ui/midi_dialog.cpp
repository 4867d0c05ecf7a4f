// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/midi_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lumiroute::ui {

MidiDialog::MidiDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("MidiDialog");
    setWindowTitle("MIDI");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Controller:"));
    ports_ = new QListWidget;
    ports_->setObjectName("MidiPorts");
    layout->addWidget(ports_);
    auto* choose = new QPushButton("&Verbinden");
    choose->setObjectName("MidiChoose");
    layout->addWidget(choose);
    status_ = new QLabel;
    status_->setObjectName("MidiStatus");
    layout->addWidget(status_);
    auto* profile_row = new QHBoxLayout;
    profile_row->addWidget(new QLabel("Profil:"));
    profile_ = new QComboBox;
    profile_->setObjectName("MidiProfile");
    profile_row->addWidget(profile_, 1);
    layout->addLayout(profile_row);
    connect(profile_, &QComboBox::activated, this, [this](int index) {
        if (on_profile) on_profile(profile_->itemData(index).toString().toStdString());
    });
    table_ = new QTableWidget(0, 2);
    table_->setObjectName("MidiMappings");
    table_->setHorizontalHeaderLabels({"Element", "Pfad"});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    learn_ = new QPushButton("&Lernen");
    learn_->setObjectName("MidiLearn");
    learn_->setCheckable(true);
    row->addWidget(learn_);
    auto* remove = new QPushButton("&Entfernen");
    remove->setObjectName("MidiRemove");
    row->addWidget(remove);
    layout->addLayout(row);

    connect(choose, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* item = ports_->currentItem(); item && on_choose) on_choose(item->text().toStdString());
    });
    connect(learn_, &QPushButton::clicked, this, [this](bool on) {
        if (on_learn) on_learn(on);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (table_->currentRow() >= 0 && on_remove) on_remove(table_->currentRow());
    });
}

void MidiDialog::SetPorts(const std::vector<std::string>& ports) {
    const QString current = ports_->currentItem() ? ports_->currentItem()->text() : QString();
    ports_->clear();
    for (const std::string& port : ports) {
        ports_->addItem(QString::fromStdString(port));
        if (QString::fromStdString(port) == current) ports_->setCurrentRow(ports_->count() - 1);
    }
}

void MidiDialog::SetStatus(const QString& status) { status_->setText(status); }

void MidiDialog::SetMappings(const std::vector<std::pair<std::string, std::string>>& rows) {
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        table_->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(rows[static_cast<std::size_t>(i)].first)));
        table_->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(rows[static_cast<std::size_t>(i)].second)));
    }
}

void MidiDialog::SetLearning(bool learning) { learn_->setChecked(learning); }

void MidiDialog::SetProfiles(const std::vector<std::pair<std::string, std::string>>& profiles,
                             const std::string& current) {
    profile_->clear();
    profile_->addItem("(keins)", QString());
    for (const auto& [name, title] : profiles) {
        profile_->addItem(QString::fromStdString(title), QString::fromStdString(name));
        if (name == current) profile_->setCurrentIndex(profile_->count() - 1);
    }
}

}  // namespace lumiroute::ui
