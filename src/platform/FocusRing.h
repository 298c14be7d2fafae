// A visible keyboard focus for controls whose style draws none that can be
// told apart: the default button (Fusion gives the default button and the
// focused one the same outline) and views drawn without a frame. A ring in
// the highlight colour is painted over the control while it has the focus.
#pragma once

class QWidget;

namespace FocusRing {

// Draws the ring `inset` pixels inside the edge of `control` whenever it has
// the keyboard focus, for as long as the control lives.
void Install(QWidget* control, int inset = 0);

// The ring's width in pixels.
constexpr int kWidth = 2;

}  // namespace FocusRing
