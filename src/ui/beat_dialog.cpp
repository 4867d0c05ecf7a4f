// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/beat_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace lumiroute::ui {

BeatLampTimer::BeatLampTimer(BeatPanel& panel) : panel_(panel) {
    wake_.setTimerType(Qt::PreciseTimer);
    wake_.setSingleShot(true);
    connect(&wake_, &QTimer::timeout, this, [this] { Fire(); });
}

void BeatLampTimer::Recheck() {
    const bool on = watched && watched();
    if (on == (listen_key_ != 0)) return;
    if (!on) {
        panel_.Unlisten(listen_key_);
        listen_key_ = 0;
        wake_.stop();
        return;
    }
    // A new tempo or phase moves the next beat.
    listen_key_ = panel_.Listen([this] {
        if (wake_.isActive()) Aim();
    });
    panel_.ShowBeat(panel_.Now());
    Aim();
}

void BeatLampTimer::Aim() {
    const double now = panel_.Now();
    const double wait = std::ceil(panel_.NextBeatTime(now) - now);
    wake_.start(static_cast<int>(std::clamp(wait, 0.0, 60000.0)));
}

void BeatLampTimer::Fire() {
    if (!(watched && watched())) {
        Recheck();
        return;
    }
    panel_.ShowBeat(panel_.Now());
    Aim();
}

namespace {

QString Percent(double share) { return QString::number(static_cast<int>(std::lround(share * 100))) + " %"; }

}  // namespace

BeatDialog::BeatDialog(BeatPanel& panel, InputFn input, QWidget* parent)
    : QDialog(parent), panel_(panel), input_(std::move(input)) {
    setObjectName("BeatDialog");
    setWindowTitle("Takt");
    setModal(false);

    auto* source_row = new QHBoxLayout;
    sources_ = new QButtonGroup(this);
    int id = 0;
    for (const BeatSource s : kBeatSources) {
        const std::string caption(BeatSourceCaption(s));
        auto* radio = new QRadioButton(QString::fromStdString(caption));
        radio->setObjectName(QString("BeatSource_") + QString::fromStdString(std::string(BeatSourceWord(s))));
        sources_->addButton(radio, id++);
        source_row->addWidget(radio);
    }
    connect(sources_, &QButtonGroup::idClicked, this,
            [this](int k) { Run([k](BeatPanel& p) { p.Choose(kBeatSources[k]); }); });

    tempo_ = new QLabel;
    tempo_->setObjectName("BeatTempo");
    QFont big = tempo_->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    tempo_->setFont(big);
    auto* lamp_row = new QHBoxLayout;
    lamp_row->addWidget(tempo_, 1);
    for (int k = 0; k < BeatClock::kQuantum; ++k) {
        auto* lamp = new QLabel(QString::number(k + 1));
        lamp->setObjectName("BeatLamp" + QString::number(k + 1));
        lamp->setAlignment(Qt::AlignCenter);
        lamp->setFixedSize(28, 28);
        lamps_[static_cast<std::size_t>(k)] = lamp;
        lamp_row->addWidget(lamp);
    }

    tap_ = new QPushButton("TAP");
    tap_->setObjectName("BeatTap");
    tap_->setMinimumSize(200, 64);
    tap_->setFont(big);
    tap_->setToolTip("Taste T");
    connect(tap_, &QPushButton::pressed, this, [this] { Run([](BeatPanel& p) { p.Tap(); }); });
    auto button = [this](const char* name, const QString& caption, void (*act)(BeatPanel&)) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, act] { Run(act); });
        return b;
    };
    double_ = button("BeatDouble",
                     QString::fromUtf8("\xC3\x97"
                                       "2"),
                     [](BeatPanel& p) { p.Double(); });
    half_ = button("BeatHalf",
                   QString::fromUtf8("\xC3\xB7"
                                     "2"),
                   [](BeatPanel& p) { p.Half(); });
    resync_ = button("BeatResync", "Resync", [](BeatPanel& p) { p.Resync(); });
    tap_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(double_);
    buttons->addWidget(half_);
    buttons->addWidget(resync_);

    confidence_ = new QLabel;
    confidence_->setObjectName("BeatConfidence");
    status_ = new QLabel;
    status_->setObjectName("BeatStatus");
    status_->setWordWrap(true);
    in_beats_ = new QCheckBox("Im Takt abspielen");
    in_beats_->setObjectName("BeatInBeats");
    connect(in_beats_, &QCheckBox::clicked, this, [this](bool on) { Run([on](BeatPanel& p) { p.SetInBeats(on); }); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(source_row);
    layout->addLayout(lamp_row);
    layout->addWidget(tap_);
    layout->addLayout(buttons);
    layout->addWidget(confidence_);
    layout->addWidget(status_);
    layout->addWidget(in_beats_);

    auto* key = new QShortcut(QKeySequence(QChar(BeatPanel::kTapKey)), this);
    connect(key, &QShortcut::activated, this, [this] { Run([](BeatPanel& p) { p.Tap(); }); });
    Draw();
}

BeatDialog::~BeatDialog() {
    if (listen_key_ != 0) panel_.Unlisten(listen_key_);
}

void BeatDialog::Run(const std::function<void(BeatPanel&)>& action) {
    input_([this, &action] { action(panel_); });
}

void BeatDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (listen_key_ == 0) listen_key_ = panel_.Listen([this] { Draw(); });
    Draw();
    if (on_visibility) on_visibility();
}

void BeatDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (listen_key_ != 0) panel_.Unlisten(listen_key_);
    listen_key_ = 0;
    if (on_visibility) on_visibility();
}

void BeatDialog::Draw() {
    const BeatPanelState& s = panel_.State();
    const auto index = std::find(std::begin(kBeatSources), std::end(kBeatSources), s.source) - std::begin(kBeatSources);
    if (QAbstractButton* chosen = sources_->button(static_cast<int>(index))) chosen->setChecked(true);
    tempo_->setText(QString::fromStdString(s.tempo));
    for (int k = 0; k < BeatClock::kQuantum; ++k) {
        const bool lit = s.beat_in_bar == k + 1;
        // The bar's first beat is red, the others green.
        const char* on = k == 0 ? "#e02020" : "#20c040";
        lamps_[static_cast<std::size_t>(k)]->setStyleSheet(
            QString("border: 1px solid #333; border-radius: 14px; background: %1;").arg(lit ? on : "#404040"));
        lamps_[static_cast<std::size_t>(k)]->setProperty("lit", lit);
    }
    confidence_->setVisible(s.listening);
    confidence_->setText("Sicherheit: " + Percent(s.confidence));
    status_->setText(QString::fromStdString(s.status));
    status_->setVisible(!s.status.empty());
    in_beats_->setChecked(s.in_beats);
    for (QWidget* w : {static_cast<QWidget*>(tap_), static_cast<QWidget*>(double_), static_cast<QWidget*>(half_),
                       static_cast<QWidget*>(resync_), static_cast<QWidget*>(in_beats_)})
        w->setEnabled(s.enabled);
    for (QAbstractButton* b : sources_->buttons()) b->setEnabled(s.enabled);
}

}  // namespace lumiroute::ui
