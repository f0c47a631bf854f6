#pragma once

#include <vector>

#include "surface.h"

class QWidget;

namespace platform {

// A way to draw filled squares straight on a window, past the toolkit,
// where the window system offers one: a few bytes per square, where a
// repaint through the toolkit sends the squares' pixels.
//
// The toolkit keeps its own copy of the window, which it shows again when
// the window is exposed; that copy lacks the squares drawn straight. An
// implementation keeps track of them and has the toolkit repaint them from
// the widget's picture before an expose is shown and when CatchUp is
// called, so what the toolkit shows is always the widget's picture.
class DirectFill {
public:
    virtual ~DirectFill() = default;
    // Draws the fills in order on `widget`'s window, their rects in the
    // widget's device pixels, and sends them to the display; false, with
    // nothing drawn, where this cannot be done now.
    virtual bool Fill(QWidget& widget, const std::vector<view::SquareFill>& fills) = 0;
    // Has the toolkit repaint every square drawn straight on `widget`
    // since the last catch-up.
    virtual void CatchUp(QWidget& widget) = 0;
    // The widget is repainted whole anyway: nothing is owed to it.
    virtual void Forget(QWidget& widget) = 0;
};

}  // namespace platform
