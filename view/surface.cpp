#include "surface.h"

#include <algorithm>
#include <cstring>

#include <QPaintEvent>
#include <QPainter>

#include "colours.h"
#include "device.h"

namespace view {

Surface::Surface(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void Surface::Clear()
{
    hasBitmap_ = false;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize Surface::DeviceSize() const
{
    return ToDevice(size(), devicePixelRatioF());
}

QImage& Surface::Overwrite()
{
    const QSize device = DeviceSize();
    if (image_.size() != device)
        image_ = QImage(device, QImage::Format_RGB32);
    image_.setDevicePixelRatio(devicePixelRatioF());
    hasBitmap_ = true;
    // Covering the whole widget, the bitmap hides whatever lies below it,
    // which spares the toolkit painting the window's background first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    return image_;
}

void Surface::FillRect(const QRect& rect, QRgb rgb)
{
    if (!hasBitmap_)
        Overwrite().fill(Qt::white);
    const QRect area = rect & image_.rect();
    if (area.isEmpty())
        return;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::fill(line + area.left(), line + area.right() + 1, rgb);
    }
    update(ToLogical(area, devicePixelRatioF()));
}

void Surface::paintEvent(QPaintEvent*)
{
    if (!hasBitmap_)
        return;
    // The toolkit clips the painter to the event's region. Drawn whole at
    // the origin, the bitmap lands pixel for pixel on the device at any
    // ratio, where a part drawn from a fractional source rectangle could
    // be resampled.
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image_);
}

namespace {

// Grid lines (columns or rows) 1..count whose squares start at
// offset + (i - 1) * block and pass OnSurface's test along this axis:
// -block <= start <= extent, solved for i.
struct Span {
    int32_t first;   // first line passing the test, or 0 if none
    int32_t last;
};

Span Passing(int32_t count, int32_t block, int32_t offset, int32_t extent)
{
    // (i - 1) * block + offset in -block..extent
    const int64_t lo = std::max<int64_t>(1, FloorDiv(int64_t{-block} - offset + block - 1, block) + 1);
    const int64_t hi = std::min<int64_t>(count, FloorDiv(int64_t{extent} - offset, block) + 1);
    if (lo > hi)
        return {0, -1};
    return {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
}

}  // namespace

// Squares never overlap, so painting them in index order leaves every
// pixel in the colour of the square that covers it and white elsewhere.
// That picture is produced row by row: one scanline per grid row is built
// from the colours of its squares, then copied to each pixel row the grid
// row covers. Whether a bitmap exists at all follows the on-surface test,
// which splits into a column test and a row test.
void DrawMaze(Surface& surface, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice)
{
    surface.Clear();
    const QSize device = surface.DeviceSize();
    const int32_t width = device.width();
    const int32_t height = device.height();
    const int32_t b = view.blocksize;
    if (b <= 0)
        return;
    const Span cols = Passing(grid.W(), b, view.offsetx, width);
    const Span rows = Passing(grid.H(), b, view.offsety, height);
    if (cols.first == 0 || rows.first == 0)
        return;

    QImage& image = surface.Overwrite();
    if (image.isNull())
        return;
    const ColourTable colour(mice);
    const QRgb white = ToRgb(SpaceColour);
    const auto lineBytes = static_cast<size_t>(width) * sizeof(QRgb);
    std::vector<QRgb> line(static_cast<size_t>(width));

    const auto copyLine = [&](int32_t y0, int32_t y1, const QRgb* src) {
        for (int32_t y = std::max(y0, 0); y < std::min(y1, height); ++y)
            std::memcpy(image.scanLine(y), src, lineBytes);
    };

    const int64_t gridTop = view.offsety;
    const int64_t gridBottom = gridTop + int64_t{grid.H()} * b;
    const int64_t gridLeft = view.offsetx;
    const int64_t gridRight = gridLeft + int64_t{grid.W()} * b;

    std::vector<QRgb> blank(static_cast<size_t>(width), white);
    copyLine(0, static_cast<int32_t>(std::clamp<int64_t>(gridTop, 0, height)), blank.data());
    copyLine(static_cast<int32_t>(std::clamp<int64_t>(gridBottom, 0, height)), height, blank.data());

    // Columns whose pixels lie on the surface; the white margins around them
    // stay the same for every row.
    const int32_t c0 = static_cast<int32_t>(std::max<int64_t>(1, FloorDiv(-gridLeft, b) + 1));
    const int32_t c1 = static_cast<int32_t>(std::min<int64_t>(grid.W(), FloorDiv(width - 1 - gridLeft, b) + 1));
    const auto left = static_cast<int32_t>(std::clamp<int64_t>(gridLeft, 0, width));
    const auto right = static_cast<int32_t>(std::clamp<int64_t>(gridRight, 0, width));
    std::fill(line.begin(), line.begin() + left, white);
    std::fill(line.begin() + right, line.end(), white);

    const int32_t r0 = static_cast<int32_t>(std::max<int64_t>(1, FloorDiv(-gridTop, b) + 1));
    const int32_t r1 = static_cast<int32_t>(std::min<int64_t>(grid.H(), FloorDiv(height - 1 - gridTop, b) + 1));
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            const int64_t x = gridLeft + int64_t{c - 1} * b;
            const auto x0 = static_cast<int32_t>(std::max<int64_t>(x, 0));
            const auto x1 = static_cast<int32_t>(std::min<int64_t>(x + b, width));
            std::fill(line.begin() + x0, line.begin() + x1, colour(grid.at(grid.CellIndex(c, r))));
        }
        const int64_t y = gridTop + int64_t{r - 1} * b;
        copyLine(static_cast<int32_t>(std::max<int64_t>(y, 0)),
                 static_cast<int32_t>(std::min<int64_t>(y + b, height)), line.data());
    }
}

void DrawMouse(Surface& surface, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice,
               int n, bool head)
{
    const mice::TTopo& m = mice.Mouse(n);
    const Point p = SquareAt(grid, view, m.pos);
    const QSize device = surface.DeviceSize();
    if (!OnSurface(p.x, p.y, view.blocksize, device.width(), device.height()))
        return;
    surface.FillRect(QRect(p.x, p.y, view.blocksize, view.blocksize), ToRgb(head ? HeadColour : m.color));
}

}  // namespace view
