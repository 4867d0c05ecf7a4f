// SPDX-License-Identifier: GPL-3.0-or-later
// The drawn pictures: every picture the window asks for exists at the size it is
// shown, differs from the others, and the named colours are all known.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "panel/main_window.h"
#include "ui/glyphs.h"

namespace lumiroute::ui {
namespace {

// Share of pixels that the drawing covered; a blank or nearly blank glyph is a fault.
double Coverage(const QImage& img) {
    int drawn = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) drawn += qAlpha(img.pixel(x, y)) > 0;
    return double(drawn) / (img.width() * img.height());
}

bool Uniform(const QImage& img) {
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != first) return false;
    return true;
}

TEST(Glyphs, EveryPictureOfTheWindowDrawsAtItsSize) {
    int checked = 0;
    for (const ControlRow& row : WindowLayout()) {
        if (!*row.glyph) continue;
        // Buttons draw their picture inside a 3-pixel bevel; the pad fills its control.
        std::vector<QSize> sizes = {QSize(row.width, row.height)};
        if (row.kind == ControlKind::SpeedButton) sizes.push_back(QSize(row.width - 6, row.height - 6));
        for (QSize size : sizes) {
            SCOPED_TRACE(std::string(row.name) + " " + row.glyph + " " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            const QPixmap pm = Glyph(row.glyph, size);
            ASSERT_FALSE(pm.isNull());
            EXPECT_EQ(pm.deviceIndependentSize().toSize(), size);
            const QImage img = pm.toImage();
            EXPECT_FALSE(Uniform(img));
            EXPECT_GT(Coverage(img), 0.08);
        }
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

TEST(Glyphs, NoTwoPicturesAreAlike) {
    std::set<std::string> names;
    for (const ControlRow& row : WindowLayout())
        if (*row.glyph) names.insert(row.glyph);
    names.insert({"button:ok", "button:cancel"});
    std::map<QByteArray, std::string> seen;
    for (const std::string& name : names) {
        const QImage img = Glyph(name, QSize(28, 28)).toImage().convertToFormat(QImage::Format_ARGB32);
        const QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
        auto [it, fresh] = seen.emplace(bytes, name);
        EXPECT_TRUE(fresh) << name << " looks like " << it->second;
    }
}

// A half colour lies between two full colours of the wheel; the last one between
// the last full colour and the first, since the wheel is round.
TEST(Glyphs, HalfColoursAreSplitBetweenTheirNeighbours) {
    const QSize size(20, 18);
    auto at = [&](const std::string& name, int x) { return Glyph(name, size).toImage().pixel(x, size.height() / 2); };
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        const int next = k % 8 + 1;
        const std::string half = "colour:half:" + std::to_string(k);
        EXPECT_EQ(at(half, 5), at("colour:full:" + std::to_string(k), 5));
        EXPECT_EQ(at(half, 14), at("colour:full:" + std::to_string(next), 14));
        EXPECT_NE(at(half, 5), at(half, 14));
    }
}

TEST(Glyphs, UnknownNameOrEmptySizeGivesNothing) {
    EXPECT_TRUE(Glyph("gobo:8", QSize(28, 28)).isNull());
    EXPECT_TRUE(Glyph("", QSize(28, 28)).isNull());
    EXPECT_TRUE(Glyph("gobo:1", QSize(0, 28)).isNull());
}

TEST(Glyphs, CursorIconAndAboutPicture) {
    const QCursor beam = BeamCursor();
    const QImage hand = beam.pixmap().toImage();
    ASSERT_EQ(hand.size(), QSize(32, 32));
    const QPoint hot = beam.hotSpot();
    // The hotspot is the fingertip: drawn there, nothing solid above it.
    EXPECT_GT(qAlpha(hand.pixel(hot.x(), hot.y() + 1)), 128);
    for (int y = 0; y < hot.y(); ++y)
        for (int x = 0; x < 32; ++x) EXPECT_LT(qAlpha(hand.pixel(x, y)), 128) << x << "," << y;

    const QIcon icon = WindowIcon();
    for (int side : {16, 32, 48}) {
        const QPixmap pm = icon.pixmap(QSize(side, side));
        ASSERT_FALSE(pm.isNull());
        EXPECT_FALSE(Uniform(pm.toImage())) << side;
    }

    const QPixmap about = AboutPicture();
    EXPECT_EQ(about.size(), QSize(240, 180));
    EXPECT_FALSE(Uniform(about.toImage()));
}

double Luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(SystemColors, EveryColourOfTheWindowIsKnownAndTheChosenShadesRead) {
    std::set<std::string> used = {"clMedGray", "clWindowText", "clBtnFace"};
    for (const ControlRow& row : WindowLayout()) {
        if (*row.font_color) used.insert(row.font_color);
        if (*row.color) used.insert(row.color);
    }
    for (const std::string& name : used) EXPECT_TRUE(SystemColor(name).isValid()) << name;
    EXPECT_FALSE(SystemColor("clNoSuchColour").isValid());

    // Value labels on the window, and both rows of the monitor.
    EXPECT_GE(Contrast(SystemColor("clHotLight"), SystemColor("clMedGray")), 3.0);
    EXPECT_GE(Contrast(SystemColor("clHotLight"), SystemColor("clMoneyGreen")), 3.0);
    EXPECT_GE(Contrast(SystemColor("clWindow"), SystemColor("clGradientActiveCaption")), 3.0);
}

}  // namespace
}  // namespace lumiroute::ui
