// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's pictures, drawn in code so that every one can be read and changed
// here: button glyphs, the pan/tilt pad, the "Beam" cursor, the window icon, the
// About picture and the shades of the named system colours.
//
// Glyph names:
//   colour:full:1..8, colour:half:1..8   colour wheel (a half colour is split between
//                                        its two neighbouring full colours)
//   gobo:1..7                            gobo wheel (1 is the open gobo)
//   speed:norm|low|med|fast              movement speed, 1..3 chevrons of acceleration
//   rot:left|stop|right                  gobo rotation
//   shutter:open|closed|flash
//   effect:open|flood|art|day|prism
//   reset, step:back, step:forward, play, stop
//   scanner                              the scanner slot toggles
//   pad                                  the pan/tilt field (made for 276 x 276)
//   button:ok, button:cancel             check mark and cross of the dialog buttons

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <string>

namespace lumiroute::ui {

// At `size` in device-independent pixels, sharp on the screen's pixel ratio.
// An unknown name or an empty size gives a null pixmap.
QPixmap Glyph(const std::string& name, QSize size);

// The colour wheel's colour 0..7 (of VFarbe1..8), as its swatches show it.
QColor WheelColour(int index);

// A pointing hand, 32 x 32, whose hotspot is the tip of the index finger.
QCursor BeamCursor();

// A scanner mirror sending out its beam, in the usual icon sizes.
QIcon WindowIcon();

// Two shaking hands, 240 x 180.
QPixmap AboutPicture();

// The shade of a named system colour ("clMedGray", "clHotLight", ...); an
// unknown name gives an invalid QColor.
QColor SystemColor(const std::string& name);

}  // namespace lumiroute::ui
