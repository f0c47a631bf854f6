#include "device.h"

#include <cmath>

namespace view {

namespace {

// A logical value times the ratio lands within rounding error of the
// device value it stands for, so the nearest integer is that value.
int32_t Device(double logical, double ratio)
{
    return static_cast<int32_t>(std::nearbyint(logical * ratio));
}

// Logical bounds from device bounds: a hair of tolerance keeps an exact
// quotient that floating point misses by an ulp from growing the
// rectangle by a whole unit.
constexpr double Tolerance = 1e-9;

}  // namespace

QSize ToDevice(QSize logical, double ratio)
{
    return {Device(logical.width(), ratio), Device(logical.height(), ratio)};
}

QPoint ToDevice(QPointF logical, double ratio)
{
    return {Device(logical.x(), ratio), Device(logical.y(), ratio)};
}

QSize ToLogicalSize(QSize device, double ratio)
{
    return {static_cast<int>(std::nearbyint(device.width() / ratio)),
            static_cast<int>(std::nearbyint(device.height() / ratio))};
}

QRect ToLogical(const QRect& device, double ratio)
{
    if (device.isEmpty())
        return {};
    const auto left = static_cast<int>(std::floor(device.left() / ratio + Tolerance));
    const auto top = static_cast<int>(std::floor(device.top() / ratio + Tolerance));
    const auto right = static_cast<int>(std::ceil((device.left() + device.width()) / ratio - Tolerance));
    const auto bottom = static_cast<int>(std::ceil((device.top() + device.height()) / ratio - Tolerance));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace view
