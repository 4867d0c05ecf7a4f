// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/stage_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <algorithm>
#include <string>

#include "ui/glyphs.h"

namespace lumiroute::ui {

namespace {

// Frequent enough for eight flashes a second to read as flashes.
constexpr int kAnimationMs = 25;
constexpr int kMargin = 14;

const QColor kFloor(0x1c, 0x1f, 0x26);
const QColor kLines(0x34, 0x3a, 0x46);

// The controls through which every change of a frame shows: the driven scanner's value
// labels and the monitor's row (a recall or step writes them), the toggles that say who
// follows and the address fields that place them.
std::vector<std::string> WatchedNames() {
    std::vector<std::string> names = {"LabelPan", "LabelTilt",    "LabelSpeed", "LabelGobo", "Label14",
                                      "Label34",  "LabelGoboRot", "Label35",    "Label47"};
    for (int k = 41; k <= 50; ++k) names.push_back("Label" + std::to_string(k));
    for (int k = 18; k <= 25; ++k) names.push_back("SpeedButton" + std::to_string(k));
    for (int k = 1; k <= kSlots; ++k) names.push_back("AdrSc" + std::to_string(k));
    return names;
}

}  // namespace

StageView::StageView(const LiveOutput& output, MainWindow& window, QWidget* parent)
    : QWidget(parent, Qt::Window), output_(output), window_(window) {
    setObjectName("StageView");
    setWindowTitle(QString::fromUtf8("B\xC3\xBChnenansicht"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(240, 260);
    resize(420, 440);
    clock_.start();
}

StageView::~StageView() { StopListening(); }

QRectF StageView::StageRect() const {
    // Square, as the pad is, with room below for the audience's edge.
    const qreal side = std::max(1, std::min(width() - 2 * kMargin, height() - 2 * kMargin - 16));
    return {(width() - side) / 2, qreal(kMargin), side, side};
}

QPointF StageView::StagePoint(double x, double y) const {
    const QRectF r = StageRect();
    return {r.left() + x * r.width(), r.top() + y * r.height()};
}

void StageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Listen();
    Refresh();
}

void StageView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    StopListening();
}

void StageView::Listen() {
    if (!watched_.empty()) return;
    for (const std::string& name : WatchedNames())
        if (Control* c = window_.Find(name))
            watched_.emplace_back(c, c->AddWatcher([this](Control&) { RefreshSoon(); }));
}

void StageView::StopListening() {
    for (const auto& [control, key] : watched_) control->RemoveWatcher(key);
    watched_.clear();
    animation_.stop();
    refresh_soon_.stop();
}

void StageView::RefreshSoon() {
    // A label changes before its value reaches the buffer and the followers; the frame
    // is complete once the event is over.
    if (!refresh_soon_.isActive()) refresh_soon_.start(0, this);
}

void StageView::Refresh() {
    std::vector<StageSpot> spots = StageSpots(output_);
    const bool moving = std::any_of(spots.begin(), spots.end(), [](const StageSpot& s) {
        return s.look.visible && (s.look.strobe_hz > 0 || s.look.scroll_hz > 0);
    });
    if (moving && !animation_.isActive())
        animation_.start(kAnimationMs, Qt::PreciseTimer, this);
    else if (!moving)
        animation_.stop();
    if (spots == spots_) return;
    spots_ = std::move(spots);
    update();
}

void StageView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == refresh_soon_.timerId()) {
        refresh_soon_.stop();
        Refresh();
    } else if (event->timerId() == animation_.timerId()) {
        update();
    }
}

const QImage& StageView::Beam(int gobo, int colour, int right_colour, int side) {
    const quint64 key = quint64(gobo) | quint64(colour) << 4 | quint64(right_colour) << 8 | quint64(side) << 12;
    auto found = beams_.find(key);
    if (found != beams_.end()) return *found;
    // The gobo's glyph is light on a dark wheel: its light, in the beam's colours, is
    // what falls on the floor.
    const QPixmap glyph = Glyph("gobo:" + std::to_string(gobo + 1), QSize(side, side));
    QImage beam = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor left = WheelColour(colour), right = WheelColour(right_colour);
    for (int y = 0; y < beam.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(beam.scanLine(y));
        for (int x = 0; x < beam.width(); ++x) {
            const int light = std::clamp((qGray(line[x]) - 140) * 255 / 90, 0, 255) * qAlpha(line[x]) / 255;
            const QColor c = x < beam.width() / 2 ? left : right;
            line[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), light));
        }
    }
    beam.setDevicePixelRatio(glyph.devicePixelRatio());
    return *beams_.insert(key, beam);
}

void StageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRectF stage = StageRect();
    p.fillRect(stage, kFloor);
    p.setPen(QPen(kLines, 1));
    for (int k = 1; k < 4; ++k) {
        p.drawLine(StagePoint(k / 4.0, 0), StagePoint(k / 4.0, 1));
        p.drawLine(StagePoint(0, k / 4.0), StagePoint(1, k / 4.0));
    }
    p.drawRect(stage.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(palette().windowText().color());
    p.drawText(QRectF(stage.left(), stage.bottom() + 2, stage.width(), 16), Qt::AlignCenter, "Publikum");

    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(stage);
    const double seconds = static_cast<double>(clock_.elapsed()) / 1000.0;
    for (const StageSpot& spot : spots_) {
        const SpotLook& look = spot.look;
        if (!SpotLitAt(look, seconds)) continue;
        const int colour = SpotColourAt(look, seconds);
        const int right = look.half && look.scroll_hz <= 0 ? colour + 1 : colour;
        const qreal radius = SpotRadius(look) * stage.width();
        const int side = std::max(8, int(2 * radius));
        for (const lumiroute::StagePoint& at : SpotBeams(look)) {
            const QPointF c = StagePoint(at.x, at.y);
            if (look.effect == SpotEffect::kFlood) {
                // A flood spills soft light around its beam.
                QRadialGradient glow(c, radius * 1.4);
                QColor lit = WheelColour(colour);
                lit.setAlpha(110);
                glow.setColorAt(0, lit);
                lit.setAlpha(0);
                glow.setColorAt(1, lit);
                p.setPen(Qt::NoPen);
                p.setBrush(glow);
                p.drawEllipse(c, radius * 1.4, radius * 1.4);
            }
            p.drawImage(QRectF(c.x() - side / 2.0, c.y() - side / 2.0, side, side),
                        Beam(look.gobo, colour, right % 8, side));
            if (look.effect == SpotEffect::kArt || look.effect == SpotEffect::kDay) {
                // The filters warm or cool the light: a tint over the beam.
                p.setPen(Qt::NoPen);
                p.setBrush(look.effect == SpotEffect::kArt ? QColor(0xff, 0x90, 0x20, 70)
                                                           : QColor(0x70, 0xa0, 0xff, 70));
                p.drawEllipse(c, radius * 0.8, radius * 0.8);
            }
        }
        // The slot's number beside its beam, readable on the floor and on light.
        // Amid a prism's three beams there is room; beside a single beam, below right.
        const qreal aside = look.effect == SpotEffect::kPrism ? -0.2 * radius : 0.75 * radius;
        const QPointF label = StagePoint(look.x, look.y) + QPointF(aside, aside + (aside < 0 ? 0.5 * radius : 0));
        QFont font = p.font();
        font.setBold(true);
        p.setFont(font);
        QPainterPath text;
        text.addText(label, font, QString::number(spot.slot));
        p.setPen(QPen(QColor(0, 0, 0, 200), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(text);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(text);
    }
}

}  // namespace lumiroute::ui
