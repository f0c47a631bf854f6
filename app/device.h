#pragma once

#include <cstdint>

#include <QPoint>
#include <QRect>
#include <QSize>

namespace view {

// The maze lives in device pixels: one bitmap pixel is one pixel of the
// screen, whatever ratio the toolkit puts between its logical units and
// the device. These are the only conversions between the two; `ratio` is
// the widget's device pixel ratio.

// A logical size or position in device pixels. Logical values that came
// from device pixels are recovered exactly, fractional ratios included.
QSize ToDevice(QSize logical, double ratio);
QPoint ToDevice(QPointF logical, double ratio);

// A device size in logical units, rounded to the nearest.
QSize ToLogicalSize(QSize device, double ratio);

// The smallest logical rectangle covering a rectangle of device pixels.
QRect ToLogical(const QRect& device, double ratio);

}  // namespace view
