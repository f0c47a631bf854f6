#include "surface.h"

#include <algorithm>
#include <cstring>

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include "colours.h"
#include "device.h"

namespace view {

Surface::Surface(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &Surface::Send);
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
    // A hidden surface is repainted whole when it is shown.
    if (!isVisible())
        return;
    if (pending_.isEmpty()) {
        pendingSince_ = std::chrono::steady_clock::now();
        frameTimer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(FramePeriod()));
    }
    pending_ += area;
    if (direct_)
        fills_.push_back({area, rgb});
}

std::chrono::microseconds Surface::FramePeriod() const
{
    const QScreen* s = screen();
    const double hz = s ? s->refreshRate() : 0.0;
    return std::chrono::microseconds(static_cast<int64_t>(1e6 / (hz >= 1.0 ? hz : 60.0)));
}

void Surface::Present(std::chrono::milliseconds nextFill)
{
    if (pending_.isEmpty())
        return;
    if (std::chrono::steady_clock::now() - pendingSince_ + nextFill > FramePeriod())
        Send();
}

// The squares that no widget above covers go straight to the window, in
// the order they were filled, so a square filled twice ends in its last
// colour; the others, and all of them where that fails, are repainted
// through the toolkit.
void Surface::Send()
{
    frameTimer_.stop();
    if (pending_.isEmpty())
        return;
    if (direct_ && devicePixelRatioF() == 1.0) {
        const QRegion covered = CoveredAbove();
        const QPoint origin = mapTo(window(), QPoint(0, 0));
        QRegion under;   // the squares a widget above covers
        QRect sent;
        open_.clear();
        for (const SquareFill& fill : fills_) {
            if (covered.intersects(fill.rect)) {
                under += fill.rect;
                continue;
            }
            open_.push_back({fill.rect.translated(origin), fill.rgb});
            sent |= fill.rect;
        }
        if (!open_.empty() && direct_->Fill(*window(), open_)) {
            WatchExposes();
            behind_ |= sent;
            pending_ = under;
        }
    }
    fills_.clear();
    Repaint(pending_);
    pending_ = QRegion();
}

void Surface::Flush()
{
    frameTimer_.stop();
    fills_.clear();
    Repaint(pending_ + behind_);
    pending_ = QRegion();
    behind_ = QRect();
}

void Surface::Repaint(const QRegion& region)
{
    const double ratio = devicePixelRatioF();
    for (const QRect& r : region)
        update(ToLogical(r, ratio));
}

QRegion Surface::CoveredAbove() const
{
    QRegion covered;
    const QWidget* parent = parentWidget();
    if (!parent)
        return covered;
    // Siblings are listed from the bottom of the stack to its top.
    const QObjectList& siblings = parent->children();
    for (auto it = siblings.crbegin(); it != siblings.crend() && *it != this; ++it) {
        const auto* widget = qobject_cast<const QWidget*>(*it);
        if (widget && !widget->isWindow() && widget->isVisible())
            covered += widget->geometry().translated(-pos());
    }
    return covered;
}

// An exposed window is shown again from the toolkit's copy; the squares it
// lacks are repainted into it first, before the toolkit handles the expose.
void Surface::WatchExposes()
{
    QWindow* native = window()->windowHandle();
    if (native == watched_)
        return;
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = native;
    if (native)
        native->installEventFilter(this);
}

bool Surface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watched_ && event->type() == QEvent::Expose && !behind_.isEmpty()) {
        Repaint(behind_);
        behind_ = QRect();
    }
    return QWidget::eventFilter(watched, event);
}

void Surface::hideEvent(QHideEvent* event)
{
    frameTimer_.stop();
    pending_ = QRegion();
    fills_.clear();
    behind_ = QRect();
    QWidget::hideEvent(event);
}

void Surface::paintEvent(QPaintEvent* event)
{
    if (!hasBitmap_)
        return;
    // At ratio 1 each part of the region is copied from the same part of
    // the bitmap, the cheapest way. At other ratios the bitmap is drawn
    // whole at the origin, clipped by the toolkit to the region, so it
    // lands pixel for pixel on the device, where a part drawn from a
    // fractional source rectangle could be resampled.
    QPainter painter(this);
    if (image_.devicePixelRatio() == 1.0) {
        for (const QRect& r : event->region())
            painter.drawImage(r.topLeft(), image_, r);
        return;
    }
    painter.drawImage(QPointF(0, 0), image_);
}

namespace {

// Pixels begin..end - 1 of a surface `extent` pixels long that the squares
// of span cover along one axis.
struct Cover {
    int32_t begin;
    int32_t end;
};

Cover Covered(Span span, int32_t block, int32_t offset, int32_t extent)
{
    const int64_t start = offset + int64_t{span.first - 1} * block;
    const int64_t stop = offset + int64_t{span.last} * block;
    return {static_cast<int32_t>(std::clamp<int64_t>(start, 0, extent)),
            static_cast<int32_t>(std::clamp<int64_t>(stop, 0, extent))};
}

void CopyLine(QImage& image, Cover rows, const std::vector<QRgb>& line)
{
    const auto bytes = line.size() * sizeof(QRgb);
    for (int32_t y = rows.begin; y < rows.end; ++y)
        std::memcpy(image.scanLine(y), line.data(), bytes);
}

// White above, below, left and right of the squares that pass: whole pixel
// rows on the image, and the two ends of the scanline the rows reuse.
void PaintMargins(QImage& image, Cover across, Cover down, std::vector<QRgb>& line)
{
    const QRgb white = ToRgb(SpaceColour);
    const std::vector<QRgb> blank(line.size(), white);
    CopyLine(image, {0, down.begin}, blank);
    CopyLine(image, {down.end, image.height()}, blank);
    std::fill(line.begin(), line.begin() + across.begin, white);
    std::fill(line.begin() + across.end, line.end(), white);
}

// One scanline per grid row from the colours of its passing squares, each
// clipped to the surface, copied to every pixel row the grid row covers.
void PaintRows(QImage& image, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice,
               const Passing& passing, std::vector<QRgb>& line)
{
    const ColourTable colour(mice);
    const int32_t b = view.blocksize;
    for (int32_t r = passing.rows.first; r <= passing.rows.last; ++r) {
        for (int32_t c = passing.columns.first; c <= passing.columns.last; ++c) {
            const Cover x = Covered({c, c}, b, view.offsetx, image.width());
            std::fill(line.begin() + x.begin, line.begin() + x.end, colour(grid.at(grid.CellIndex(c, r))));
        }
        CopyLine(image, Covered({r, r}, b, view.offsety, image.height()), line);
    }
}

}  // namespace

// Squares never overlap, so painting them in index order leaves every
// pixel in the colour of the square that covers it and white elsewhere.
// That picture is produced as white margins around the passing squares and
// their rows; a square that passes but covers no pixel (at -blocksize or at
// the far edge) changes nothing. Whether a bitmap exists at all follows
// the on-surface test.
void DrawMaze(Surface& surface, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice)
{
    surface.Clear();
    const QSize device = surface.DeviceSize();
    const Passing passing = PassingSquares(grid, view, device.width(), device.height());
    if (passing.Empty())
        return;
    QImage& image = surface.Overwrite();
    if (image.isNull())
        return;
    std::vector<QRgb> line(static_cast<size_t>(image.width()));
    PaintMargins(image, Covered(passing.columns, view.blocksize, view.offsetx, image.width()),
                 Covered(passing.rows, view.blocksize, view.offsety, image.height()), line);
    PaintRows(image, grid, view, mice, passing, line);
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
