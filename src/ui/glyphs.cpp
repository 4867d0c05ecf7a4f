// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/glyphs.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRadialGradient>
#include <QtMath>
#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "panel/stage_spot.h"

namespace lumiroute::ui {

namespace {

using Draw = std::function<void(QPainter&, const QRectF&)>;

const QColor kInk(0x22, 0x22, 0x22);
const QColor kLight(0xff, 0xf6, 0xd2);  // the colour of projected light

// Most glyphs are drawn on a 24-unit square grid centred in the requested rect, so
// that one drawing serves every button size; pen widths are in grid units too.
void OnGrid(QPainter& p, const QRectF& r, const std::function<void()>& draw, qreal units = 24) {
    const qreal side = std::min(r.width(), r.height());
    p.save();
    p.translate(r.center().x() - side / 2, r.center().y() - side / 2);
    p.scale(side / units, side / units);
    draw();
    p.restore();
}

QPen Pen(const QColor& c, qreal width) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

QPolygonF Poly(std::initializer_list<QPointF> points) { return QPolygonF(QList<QPointF>(points)); }

// ---- colour wheel ----

// Colour k (0..7) of a scanner's wheel (stage_spot.h holds it for every view of it).
QColor Wheel(int k) { return QColor(QRgb(kWheelRgb[static_cast<std::size_t>(k)])); }

void Swatch(QPainter& p, const QRectF& r, const QColor& left, const QColor& right) {
    const QRectF box = r.adjusted(1, 1, -1, -1);
    const qreal radius = std::min(box.width(), box.height()) * 0.18;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(box.left(), box.top(), box.width() / 2, box.height()), left);
    p.fillRect(QRectF(box.center().x(), box.top(), box.width() / 2, box.height()), right);
    // A soft sheen from the top, so the swatches read as glass.
    QLinearGradient sheen(box.topLeft(), box.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 90));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    sheen.setColorAt(1, QColor(0, 0, 0, 40));
    p.fillRect(box, sheen);
    p.restore();
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// ---- gobo wheel ----

void GoboFrame(QPainter& p) {
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.2));
    p.setBrush(QColor(0x10, 0x10, 0x10));
    p.drawEllipse(QPointF(12, 12), 11, 11);
    QPainterPath clip;
    clip.addEllipse(QPointF(12, 12), 9.2, 9.2);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(kLight);
}

QPolygonF Star(QPointF c, int points, qreal outer, qreal inner) {
    QPolygonF star;
    for (int i = 0; i < points * 2; ++i) {
        const qreal a = -M_PI / 2 + i * M_PI / points;
        const qreal rad = i % 2 ? inner : outer;
        star << QPointF(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
    }
    return star;
}

void Gobo(QPainter& p, int n) {
    GoboFrame(p);
    const QPointF c(12, 12);
    switch (n) {
        case 1: p.drawEllipse(c, 8.5, 8.5); break;
        case 2:
            p.drawEllipse(c, 1.7, 1.7);
            for (int i = 0; i < 6; ++i) {
                const qreal a = i * M_PI / 3;
                p.drawEllipse(QPointF(12 + 5.6 * std::cos(a), 12 + 5.6 * std::sin(a)), 1.7, 1.7);
            }
            break;
        case 3: p.drawPolygon(Star(c, 5, 8.6, 3.5)); break;
        case 4: p.drawPolygon(Poly({{12, 3.6}, {19.4, 16.4}, {4.6, 16.4}})); break;
        case 5:
            for (qreal x : {5.6, 10.9, 16.2}) p.drawRect(QRectF(x, 2, 2.2, 20));
            break;
        case 6: {
            QPainterPath spiral;
            for (int i = 0; i <= 120; ++i) {
                const qreal t = i / 120.0;
                const qreal a = t * 2.6 * 2 * M_PI;
                const QPointF pt(12 + (0.6 + 7.6 * t) * std::cos(a), 12 + (0.6 + 7.6 * t) * std::sin(a));
                if (i == 0)
                    spiral.moveTo(pt);
                else
                    spiral.lineTo(pt);
            }
            p.setBrush(Qt::NoBrush);
            p.setPen(Pen(kLight, 1.7));
            p.drawPath(spiral);
            break;
        }
        case 7:
            p.drawRect(QRectF(10.4, 3, 3.2, 18));
            p.drawRect(QRectF(3, 10.4, 18, 3.2));
            break;
    }
}

// ---- arrows ----

void ArrowHead(QPainter& p, QPointF tip, QPointF dir, qreal length, qreal half_width, const QColor& c) {
    const qreal len = std::hypot(dir.x(), dir.y());
    const QPointF d = dir / len, n(-d.y(), d.x());
    const QPointF base = tip - d * length;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(Poly({tip, base + n * half_width, base - n * half_width}));
}

// A curved arrow around `c`; angles in degrees, counter-clockwise positive as on a
// compass rose turned the mathematical way, negative sweeps turn clockwise.
void CurvedArrow(QPainter& p, QPointF c, qreal radius, qreal start, qreal sweep, qreal width, const QColor& col) {
    QPainterPath arc;
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    arc.arcMoveTo(box, start);
    arc.arcTo(box, start, sweep);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(col, width, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(arc);
    const qreal end = qDegreesToRadians(start + sweep);
    const QPointF end_point(c.x() + radius * std::cos(end), c.y() - radius * std::sin(end));
    const qreal s = sweep < 0 ? 1 : -1;
    const QPointF tangent(s * std::sin(end), s * std::cos(end));
    ArrowHead(p, end_point + tangent * width * 1.9, tangent, width * 3.0, width * 1.8, col);
}

// Straight arrow across a wide rect, with `chevrons` marks of acceleration on its shaft.
void SpeedArrow(QPainter& p, const QRectF& r, int chevrons) {
    const qreal h = r.height(), w = r.width();
    const qreal unit = std::min(h, w / 2.6);
    const qreal y = r.center().y();
    const qreal left = r.center().x() - unit * 1.25, right = r.center().x() + unit * 1.25;
    const qreal stroke = std::max(1.4, unit * 0.13);
    const qreal head = unit * 0.45;
    p.setPen(Pen(kInk, stroke));
    p.drawLine(QPointF(left, y), QPointF(right - head * 0.8, y));
    ArrowHead(p, QPointF(right, y), QPointF(1, 0), head, unit * 0.3, kInk);
    const qreal gap = unit * 0.32, chev_h = unit * 0.28, chev_w = unit * 0.2;
    QColor chev_colour(0xc0, 0x30, 0x10);
    p.setPen(Pen(chev_colour, stroke));
    for (int i = 0; i < chevrons; ++i) {
        const qreal x = right - head - gap * 0.7 - i * gap;
        p.drawPolyline(Poly({{x - chev_w, y - chev_h}, {x, y}, {x - chev_w, y + chev_h}}));
    }
}

// ---- shutter and effects ----

void Ring(QPainter& p, const QColor& fill) {
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
    p.setBrush(fill);
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
}

void ShutterOpen(QPainter& p) {
    Ring(p, QColor(0x30, 0x30, 0x30));
    QRadialGradient glow(QPointF(12, 12), 8);
    glow.setColorAt(0, QColor(0xff, 0xff, 0xff));
    glow.setColorAt(0.7, QColor(0xff, 0xe8, 0x70));
    glow.setColorAt(1, QColor(0xff, 0xc8, 0x20));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(12, 12), 7.6, 7.6);
}

void ShutterClosed(QPainter& p) {
    Ring(p, QColor(0x18, 0x18, 0x18));
    // Iris blades meeting in the middle.
    p.setPen(Pen(QColor(0x90, 0x90, 0x90), 1));
    for (int i = 0; i < 6; ++i) {
        const qreal a = i * M_PI / 3;
        const QPointF outer(12 + 8.6 * std::cos(a), 12 + 8.6 * std::sin(a));
        const QPointF inner(12 + 3.2 * std::cos(a + 1.2), 12 + 3.2 * std::sin(a + 1.2));
        p.drawLine(outer, inner);
    }
}

void Flash(QPainter& p) {
    p.setPen(Pen(QColor(0x60, 0x40, 0x00), 1));
    p.setBrush(QColor(0xff, 0xd8, 0x00));
    p.drawPolygon(Poly({{14, 1.5}, {5, 13.5}, {11, 13.5}, {8.5, 22.5}, {19, 9.5}, {13, 9.5}, {16.5, 1.5}}));
}

void EffectOpen(QPainter& p) {
    Ring(p, QColor(0xf4, 0xf4, 0xf4));
    p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
}

void Flood(QPainter& p) {
    // A small lamp on the left pours a wide fan of light to the right.
    QLinearGradient beam(QPointF(6, 12), QPointF(23, 12));
    beam.setColorAt(0, QColor(0xff, 0xf0, 0x90, 240));
    beam.setColorAt(1, QColor(0xff, 0xf0, 0x90, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(beam);
    p.drawPolygon(Poly({{6, 9.5}, {23, 1.5}, {23, 22.5}, {6, 14.5}}));
    p.setPen(Pen(QColor(0xb0, 0x90, 0x20), 0.8));
    for (qreal y : {4.0, 12.0, 20.0}) p.drawLine(QPointF(8, 12 + (y - 12) * 0.18), QPointF(22, y));
    p.setPen(Pen(kInk, 1));
    p.setBrush(QColor(0x50, 0x50, 0x50));
    p.drawRoundedRect(QRectF(1, 8, 6, 8), 1.2, 1.2);
}

void Filter(QPainter& p, const QColor& centre, const QColor& edge) {
    QRadialGradient fill(QPointF(10, 9), 11);
    fill.setColorAt(0, centre);
    fill.setColorAt(1, edge);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.6));
    p.setBrush(fill);
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    p.setPen(Pen(QColor(255, 255, 255, 170), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(6, 6, 12, 12), 100 * 16, 60 * 16);
}

void Prism(QPainter& p) {
    p.setPen(Pen(QColor(0xf0, 0xf0, 0xf0), 1.4));
    p.drawLine(QPointF(0.5, 15), QPointF(8, 13));
    const QColor rays[3] = {QColor(0xe0, 0x20, 0x20), QColor(0x20, 0xa0, 0x30), QColor(0x20, 0x40, 0xe0)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Pen(rays[i], 1.3));
        p.drawLine(QPointF(15, 13), QPointF(23.5, 8 + i * 4.5));
    }
    QLinearGradient glass(QPointF(4, 20), QPointF(20, 4));
    glass.setColorAt(0, QColor(0xa8, 0xd8, 0xf0, 230));
    glass.setColorAt(1, QColor(0xe8, 0xf8, 0xff, 230));
    p.setPen(Pen(QColor(0x20, 0x40, 0x60), 1.2));
    p.setBrush(glass);
    p.drawPolygon(Poly({{12, 3}, {20.5, 20}, {3.5, 20}}));
}

// ---- transport and misc ----

void StepBack(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(4, 5, 3, 14));
    p.drawPolygon(Poly({{8, 12}, {20, 5}, {20, 19}}));
}

void StepForward(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(Poly({{16, 12}, {4, 5}, {4, 19}}));
    p.drawRect(QRectF(17, 5, 3, 14));
}

void Play(QPainter& p) {
    p.setPen(Pen(QColor(0x10, 0x50, 0x10), 1.2));
    p.setBrush(QColor(0x20, 0xb0, 0x30));
    p.drawPolygon(Poly({{7, 4}, {20, 12}, {7, 20}}));
}

void StopSquare(QPainter& p, const QColor& fill) {
    p.setPen(Pen(fill.darker(170), 1.2));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
}

void Check(QPainter& p) {
    p.setPen(Pen(QColor(0x10, 0x90, 0x20), 3.2));
    p.drawPolyline(Poly({{4, 12.5}, {9.5, 18}, {20, 6}}));
}

void Cross(QPainter& p) {
    p.setPen(Pen(QColor(0xc8, 0x18, 0x18), 3.2));
    p.drawLine(QPointF(5, 5), QPointF(19, 19));
    p.drawLine(QPointF(19, 5), QPointF(5, 19));
}

// A scanner head hanging from its bracket: body, lens, and the mirror that throws
// the beam sideways. Drawn into the whole rect, since the toggles are tall.
void Scanner(QPainter& p, const QRectF& r) {
    const qreal w = r.width(), h = r.height();
    auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * w, r.top() + y * h); };
    auto box = [&](qreal x, qreal y, qreal bw, qreal bh) { return QRectF(at(x, y), QSizeF(bw * w, bh * h)); };
    const qreal unit = std::min(w, h) / 24;

    p.setPen(Pen(kInk, unit * 1.2));
    p.setBrush(QColor(0x70, 0x70, 0x70));
    p.drawRect(box(0.22, 0.02, 0.56, 0.06));  // bracket
    p.drawLine(at(0.5, 0.08), at(0.5, 0.13));

    QLinearGradient metal(at(0.25, 0), at(0.75, 0));
    metal.setColorAt(0, QColor(0x50, 0x58, 0x60));
    metal.setColorAt(0.5, QColor(0xa8, 0xb0, 0xb8));
    metal.setColorAt(1, QColor(0x48, 0x50, 0x58));
    p.setBrush(metal);
    p.drawRoundedRect(box(0.25, 0.13, 0.5, 0.5), unit * 2, unit * 2);
    p.setPen(Pen(QColor(0x30, 0x30, 0x30), unit * 0.8));
    for (qreal y : {0.22, 0.28, 0.34}) p.drawLine(at(0.33, y), at(0.67, y));  // cooling slots

    // Lens at the bottom of the body, the mirror below it at 45 degrees.
    p.setPen(Pen(kInk, unit));
    p.setBrush(QColor(0xff, 0xe8, 0x80));
    p.drawEllipse(QRectF(at(0.36, 0.6), QSizeF(0.28 * w, 0.06 * h)));
    QPolygonF beam = Poly({at(0.56, 0.74), at(1.0, 0.66), at(1.0, 0.92), at(0.56, 0.8)});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe0, 0x40, 170));
    p.drawPolygon(beam);
    p.setPen(Pen(kInk, unit * 0.8));
    p.setBrush(QColor(0xd8, 0xe8, 0xf0));
    p.drawPolygon(Poly({at(0.3, 0.68), at(0.42, 0.68), at(0.7, 0.9), at(0.58, 0.9)}));
}

// The pan/tilt field: a dark plate whose inner 256 x 256 square is where the
// marker's centre can travel (10 pixels in from each edge of the 276-pixel pad).
void Pad(QPainter& p, const QRectF& r) {
    p.save();
    p.translate(r.topLeft());
    p.scale(r.width() / 276, r.height() / 276);
    p.fillRect(QRectF(0, 0, 276, 276), QColor(0x16, 0x19, 0x1e));
    const QRectF area(10, 10, 256, 256);
    p.fillRect(area, QColor(0x1d, 0x22, 0x29));
    p.setPen(QPen(QColor(0x2a, 0x31, 0x3b), 1));
    for (int i = 1; i < 8; ++i) {
        const qreal v = 10 + i * 32;
        p.drawLine(QPointF(v, 10), QPointF(v, 266));
        p.drawLine(QPointF(10, v), QPointF(266, v));
    }
    p.setPen(QPen(QColor(0x45, 0x50, 0x60), 1));
    p.drawLine(QPointF(138, 10), QPointF(138, 266));
    p.drawLine(QPointF(10, 138), QPointF(266, 138));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(138, 138), 64, 64);
    p.setPen(QPen(QColor(0x3a, 0x44, 0x52), 1));
    p.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
}

const std::map<std::string, Draw>& Drawings() {
    static const std::map<std::string, Draw> drawings = [] {
        std::map<std::string, Draw> d;
        for (int k = 1; k <= 8; ++k) {
            const QColor full = Wheel(k - 1), next = Wheel(k % 8);
            d["colour:full:" + std::to_string(k)] = [full](QPainter& p, const QRectF& r) { Swatch(p, r, full, full); };
            d["colour:half:" + std::to_string(k)] = [full, next](QPainter& p, const QRectF& r) {
                Swatch(p, r, full, next);
            };
        }
        for (int k = 1; k <= 7; ++k)
            d["gobo:" + std::to_string(k)] = [k](QPainter& p, const QRectF& r) { OnGrid(p, r, [&] { Gobo(p, k); }); };
        const char* speeds[] = {"speed:norm", "speed:low", "speed:med", "speed:fast"};
        for (int k = 0; k < 4; ++k) d[speeds[k]] = [k](QPainter& p, const QRectF& r) { SpeedArrow(p, r, k); };

        auto grid = [&d](const char* name, void (*draw)(QPainter&)) {
            d[name] = [draw](QPainter& p, const QRectF& r) { OnGrid(p, r, [&] { draw(p); }); };
        };
        // Over the top and down the far side, as the wheel's top edge turns.
        grid("rot:left", [](QPainter& p) { CurvedArrow(p, {12, 13}, 7.5, -40, 250, 2.2, QColor(0x10, 0x30, 0x90)); });
        grid("rot:right", [](QPainter& p) { CurvedArrow(p, {12, 13}, 7.5, 220, -250, 2.2, QColor(0x10, 0x30, 0x90)); });
        grid("rot:stop", [](QPainter& p) { StopSquare(p, QColor(0x40, 0x40, 0x48)); });
        grid("shutter:open", ShutterOpen);
        grid("shutter:closed", ShutterClosed);
        grid("shutter:flash", Flash);
        grid("effect:open", EffectOpen);
        grid("effect:flood", Flood);
        grid("effect:art", [](QPainter& p) { Filter(p, QColor(0xff, 0xd0, 0x80), QColor(0xe0, 0x68, 0x10)); });
        grid("effect:day", [](QPainter& p) { Filter(p, QColor(0xe0, 0xf4, 0xff), QColor(0x38, 0x88, 0xe0)); });
        grid("effect:prism", Prism);
        grid("reset", [](QPainter& p) { CurvedArrow(p, {12, 12}, 7.5, 80, -300, 2.6, QColor(0xb0, 0x10, 0x10)); });
        grid("step:back", StepBack);
        grid("step:forward", StepForward);
        grid("play", Play);
        grid("stop", [](QPainter& p) { StopSquare(p, QColor(0xc0, 0x20, 0x20)); });
        grid("button:ok", Check);
        grid("button:cancel", Cross);
        d["scanner"] = Scanner;
        d["pad"] = Pad;
        return d;
    }();
    return drawings;
}

qreal ScreenRatio() { return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; }

QPixmap Canvas(QSize size, qreal ratio) {
    QPixmap pm(size * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

// The hand of the "Beam" cursor, index finger up,
// on a 32-unit grid with the fingertip at (11, 1).
QPainterPath PointingHand() {
    QPainterPath hand;
    hand.addRoundedRect(QRectF(9, 1, 5, 18), 2.5, 2.5);      // index finger
    hand.addRoundedRect(QRectF(14, 10, 4.5, 10), 2.2, 2.2);  // folded fingers
    hand.addRoundedRect(QRectF(18.5, 11, 4.5, 10), 2.2, 2.2);
    hand.addRoundedRect(QRectF(23, 12.5, 4, 9), 2, 2);
    hand.addRoundedRect(QRectF(8, 16, 19, 14), 4, 4);  // palm
    QPainterPath thumb;
    thumb.moveTo(9, 25);
    thumb.lineTo(3.5, 18.5);
    thumb.quadTo(2, 15.5, 5, 15.5);
    thumb.lineTo(10, 19);
    thumb.closeSubpath();
    return hand.united(thumb).simplified();
}

}  // namespace

QPixmap Glyph(const std::string& name, QSize size) {
    if (size.isEmpty()) return {};
    const auto& drawings = Drawings();
    auto it = drawings.find(name);
    if (it == drawings.end()) return {};

    const qreal ratio = ScreenRatio();
    const QString key = QStringLiteral("lumiroute:%1:%2x%3@%4")
                            .arg(QString::fromStdString(name))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;

    pm = Canvas(size, ratio);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        it->second(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QPixmapCache::insert(key, pm);
    return pm;
}

QColor WheelColour(int index) { return Wheel(((index % 8) + 8) % 8); }

QCursor BeamCursor() {
    QPixmap pm = Canvas(QSize(32, 32), 1);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Moved down so that the fingertip's outline begins on the hotspot's row.
        p.translate(0, 0.6);
        p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawPath(PointingHand());
        // Short gaps between the folded fingers make them read as fingers.
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPointF(18.5, 12.5), QPointF(18.5, 16));
        p.drawLine(QPointF(23, 14), QPointF(23, 17));
    }
    return QCursor(pm, 11, 1);
}

namespace {

// The window icon on a 64-unit grid.
void DrawWindowIcon(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(QPointF(0, 0), QPointF(0, 64));
    sky.setColorAt(0, QColor(0x24, 0x2c, 0x3a));
    sky.setColorAt(1, QColor(0x10, 0x14, 0x1c));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 10, 10);
    // Beam from the mirror up to the right, ending in a spot.
    QLinearGradient beam(QPointF(34, 44), QPointF(58, 10));
    beam.setColorAt(0, QColor(0xff, 0xf0, 0x80, 250));
    beam.setColorAt(1, QColor(0xff, 0xc0, 0x20, 140));
    p.setBrush(beam);
    p.drawPolygon(Poly({{36, 40}, {50, 6}, {62, 16}, {40, 46}}));
    p.setBrush(QColor(0xff, 0xf8, 0xc0));
    p.drawEllipse(QPointF(55, 10), 6, 6);
    // Scanner body with its lens facing the mirror.
    QLinearGradient metal(QPointF(0, 40), QPointF(0, 56));
    metal.setColorAt(0, QColor(0xc0, 0xc8, 0xd0));
    metal.setColorAt(1, QColor(0x58, 0x60, 0x68));
    p.setPen(QPen(QColor(0x08, 0x08, 0x08), 2));
    p.setBrush(metal);
    p.drawRoundedRect(QRectF(5, 40, 28, 16), 3, 3);
    p.setBrush(QColor(0xff, 0xe8, 0x80));
    p.drawRect(QRectF(31, 43, 4, 10));
    // The mirror, tilted so it throws the beam upwards.
    p.setPen(QPen(QColor(0x08, 0x08, 0x08), 1.5));
    p.setBrush(QColor(0xe0, 0xf0, 0xff));
    p.drawPolygon(Poly({{36, 56}, {41, 58}, {47, 38}, {42, 36}}));
}

// Draws the icon at whatever size is asked, when it is asked, and keeps nothing: the
// window system takes its copies when a window is made, and drawing all sizes at
// start-up would hold back the first frame and keep a third of a megabyte for nothing.
class WindowIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->save();
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 64.0, rect.height() / 64.0);
        DrawWindowIcon(*painter);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm = Canvas(size, 1);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // Every size listed goes to the window system with each window made (a 256-pixel
    // one alone is a quarter of a megabyte, drawn and sent before the window maps); the
    // desktop's menu and switcher take larger ones from the installed theme icons.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }
    QIconEngine* clone() const override { return new WindowIconEngine; }
};

}  // namespace

QIcon WindowIcon() { return QIcon(new WindowIconEngine); }

QPixmap AboutPicture() {
    QPixmap pm(240, 180);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(QPointF(0, 0), QPointF(0, 180));
    back.setColorAt(0, QColor(0xfa, 0xf4, 0xe0));
    back.setColorAt(1, QColor(0xe0, 0xd4, 0xb0));
    p.fillRect(pm.rect(), back);

    // Drawn on a smaller stage and enlarged, so the hands fill the picture and still
    // read when the About box shrinks it to its icon size.
    p.translate(120, 95);
    p.scale(1.5, 1.5);
    p.translate(-120, -115);
    const QPen outline(QColor(0x5a, 0x38, 0x20), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QColor skin_left(0xf2, 0xc4, 0x9a), skin_right(0xd8, 0xa0, 0x70);

    // Sleeves coming in from both sides, each ending in a white cuff.
    p.setPen(QPen(QColor(0x20, 0x20, 0x30), 1.6));
    p.setBrush(QColor(0x2a, 0x4a, 0x90));
    p.drawPolygon(Poly({{-5, 88}, {62, 92}, {60, 150}, {-5, 158}}));
    p.setBrush(QColor(0x55, 0x55, 0x5c));
    p.drawPolygon(Poly({{245, 70}, {178, 78}, {180, 134}, {245, 140}}));
    p.setBrush(Qt::white);
    p.drawPolygon(Poly({{58, 91}, {72, 92}, {70, 149}, {56, 150}}));
    p.drawPolygon(Poly({{182, 78}, {168, 80}, {170, 133}, {184, 134}}));

    // Left hand: the palm reaches to the right and lies underneath.
    QPainterPath left;
    left.moveTo(70, 96);
    left.cubicTo(100, 86, 130, 90, 160, 100);
    left.cubicTo(172, 104, 172, 118, 160, 120);
    left.cubicTo(140, 124, 130, 138, 110, 146);
    left.cubicTo(95, 150, 80, 148, 70, 146);
    left.closeSubpath();
    p.setPen(outline);
    p.setBrush(skin_left);
    p.drawPath(left);
    // Its thumb rests over the back of the other hand.
    QPainterPath left_thumb;
    left_thumb.moveTo(96, 98);
    left_thumb.cubicTo(112, 80, 132, 74, 146, 78);
    left_thumb.cubicTo(154, 80, 152, 90, 144, 91);
    left_thumb.cubicTo(132, 92, 120, 98, 112, 104);
    left_thumb.closeSubpath();

    // Right hand: its fingers curl round the left palm from below.
    QPainterPath right;
    right.moveTo(170, 82);
    right.cubicTo(150, 84, 132, 90, 118, 100);
    right.cubicTo(104, 110, 92, 122, 90, 134);
    right.cubicTo(89, 142, 98, 144, 106, 140);
    right.cubicTo(124, 132, 150, 130, 170, 132);
    right.closeSubpath();
    p.setBrush(skin_right);
    p.drawPath(right);
    // Finger joints of the right hand, wrapped round the left.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 4; ++i) {
        const qreal y = 112 + i * 7.5;
        p.drawLine(QPointF(100 + i * 3, y), QPointF(124 + i * 2, y + 1));
    }
    p.setBrush(skin_left);
    p.drawPath(left_thumb);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(136, 80, 10, 8), 30 * 16, 160 * 16);  // thumbnail
    // Knuckles of the right hand.
    p.setPen(QPen(QColor(0x5a, 0x38, 0x20), 1.1));
    p.drawArc(QRectF(140, 92, 20, 10), 0, 180 * 16);
    p.drawArc(QRectF(152, 92, 16, 9), 0, 180 * 16);
    return pm;
}

QColor SystemColor(const std::string& name) {
    static const std::map<std::string, QColor> colours = {
        {"clMedGray", QColor(0xa0, 0xa0, 0xa4)},
        {"clHotLight", QColor(0x00, 0x3c, 0xb4)},  // darker than a link blue, to read on clMedGray
        {"clActiveBorder", QColor(0xd4, 0xd0, 0xc8)},
        {"clInfoText", QColor(0x00, 0x00, 0x00)},
        {"clInfoBk", QColor(0xff, 0xff, 0xe1)},
        {"clMoneyGreen", QColor(0xc0, 0xdc, 0xc0)},
        // Deep enough that the monitor's white digits stay legible on it.
        {"clGradientActiveCaption", QColor(0x3a, 0x6e, 0xa5)},
        {"clWindow", QColor(0xff, 0xff, 0xff)},
        {"clWindowText", QColor(0x00, 0x00, 0x00)},
        {"clBtnFace", QColor(0xd4, 0xd0, 0xc8)},
        {"clGrayText", QColor(0x80, 0x80, 0x80)},
        {"clLime", QColor(0x00, 0xff, 0x00)},
        {"clYellow", QColor(0xff, 0xff, 0x00)},
        {"clRed", QColor(0xff, 0x00, 0x00)},
        {"clBlue", QColor(0x00, 0x00, 0xff)},
        {"clBlack", QColor(0x00, 0x00, 0x00)},
        {"clWhite", QColor(0xff, 0xff, 0xff)},
    };
    auto it = colours.find(name);
    return it == colours.end() ? QColor() : it->second;
}

}  // namespace lumiroute::ui
