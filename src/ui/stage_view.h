// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stage seen from above, with a spot for each scanner the frame drives: where its
// beam falls, its colour, gobo and effect, dark while its shutter is closed and
// flashing with its strobe. It draws StageSpots and nothing of its own. It repaints
// when a control that shows a frame's change changes; it runs a timer only while a spot
// flashes or its colour wheel scrolls, and listens to nothing while it is closed.

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QWidget>
#include <utility>
#include <vector>

#include "panel/main_window.h"
#include "panel/stage_spot.h"

namespace lumiroute::ui {

class StageView : public QWidget {
public:
    StageView(const LiveOutput& output, MainWindow& window, QWidget* parent);
    ~StageView() override;

    // Where a point of the stage (fractions 0..1, as in SpotLook) lies in the widget.
    QPointF StagePoint(double x, double y) const;
    const std::vector<StageSpot>& Spots() const { return spots_; }
    bool Animating() const { return animation_.isActive(); }
    bool Listening() const { return !watched_.empty(); }
    // Something the watched controls do not show changed the frame (the rig itself).
    void FrameChanged() { RefreshSoon(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QRectF StageRect() const;
    void Listen();
    void StopListening();
    // The spots anew from the frame; a repaint only when one of them looks different.
    void Refresh();
    void RefreshSoon();
    // A beam of `gobo`'s shape in the colours given, `side` pixels across.
    const QImage& Beam(int gobo, int colour, int right_colour, int side);

    const LiveOutput& output_;
    MainWindow& window_;
    std::vector<StageSpot> spots_;
    std::vector<std::pair<Control*, int>> watched_;  // control, watcher key
    QBasicTimer refresh_soon_;
    QBasicTimer animation_;
    QElapsedTimer clock_;
    QHash<quint64, QImage> beams_;
};

}  // namespace lumiroute::ui
