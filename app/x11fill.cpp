/*
 * Fills squares straight onto an X11 window through the toolkit's own xcb connection, turning each
 * RGB colour into the window's pixel layout, and records which grid cells those squares touched,
 * since the toolkit's copy of the window lacks them. Fill prepares a graphics context and pixel
 * format per native window, sends runs of one colour as single requests, adds every square to
 * behind_ and starts watching that window's exposes. An expose takes from behind_ the owed cells
 * in the exposed part and has the widget repaint them; CatchUp repaints the bounds of all still
 * owed, and Forget drops them unpainted. Cells keeps one byte per cell, a count of marks and the
 * span of columns and rows in use, so scans stay within that span.
 */
#include "x11fill.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include <QEvent>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "device.h"

namespace platform {

namespace {

// An 8-bit channel in the bits of `mask`.
uint32_t Channel(uint32_t value, uint32_t mask)
{
    // A zero mask has no bits for the channel, and popcount would give 0.
    if (mask == 0)
        return 0;
    // Example: mask 0xF800 and value 0xFF give bits 5, scaled 0x1F, shifted by 11 to 0xF800; a
    // 10-bit mask 0x3FF00000 gives 0x3FC shifted by 20, leaving the two low bits zero.
    const int bits = std::popcount(mask);
    const uint32_t scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    return (scaled << std::countr_zero(mask)) & mask;
}

std::optional<X11Fill::PixelFormat> FormatOf(xcb_connection_t* connection, xcb_window_t window)
{
    // Null when the request fails, for instance for a window that no longer exists; a reply is
    // freed with std::free once the visual id is read.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes)
        return std::nullopt;
    const xcb_visualid_t visual = attributes->visual;
    std::free(attributes);
    // Every screen, depth and visual is searched for the window's visual; the depth comes from the
    // entry enclosing the match.
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem; xcb_screen_next(&screen)) {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
            for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem; xcb_visualtype_next(&type)) {
                const xcb_visualtype_t& v = *type.data;
                if (v.visual_id != visual)
                    continue;
                // Other classes look colours up in a colour map rather than laying them out in
                // bits, so no format is given and fills are refused.
                if (v._class != XCB_VISUAL_CLASS_TRUE_COLOR && v._class != XCB_VISUAL_CLASS_DIRECT_COLOR)
                    return std::nullopt;
                const uint8_t bits = depth.data->depth;
                // The depth-32 case avoids shifting by the full width. Example: depth 32 with
                // masks 0xFF0000, 0xFF00 and 0xFF leaves rest 0xFF000000; depth 24 leaves rest 0.
                const uint32_t all = bits >= 32 ? ~0u : (1u << bits) - 1;
                return X11Fill::PixelFormat{v.red_mask, v.green_mask, v.blue_mask,
                                            all & ~(v.red_mask | v.green_mask | v.blue_mask)};
            }
        }
    }
    // The window's visual was found in no screen.
    return std::nullopt;
}

// A region of parts laid out as Cells::Collect lays them out: banded row
// by row, left to right, none touching another in its row.
QRegion Banded(const std::vector<QRect>& parts)
{
    QRegion region;
    // setRects expects banded rectangles, which Collect produces; an empty list leaves the region
    // empty.
    if (!parts.empty())
        region.setRects(parts.data(), static_cast<int>(parts.size()));
    return region;
}

// The smallest region of device pixels covering a logical region.
QRegion ToDevice(const QRegion& logical, double ratio)
{
    // At ratio 1 device and logical pixels coincide.
    if (ratio == 1.0)
        return logical;
    QRegion device;
    for (const QRect& r : logical) {
        const QPoint from = view::ToDevice(QPointF(r.topLeft()), ratio);
        const QPoint to = view::ToDevice(QPointF(r.x() + r.width(), r.y() + r.height()), ratio);
        // The far corner is exclusive, so one pixel is taken off to give QRect's inclusive
        // bottom-right.
        device |= QRect(from, to - QPoint(1, 1));
    }
    return device;
}

// The region an expose event shows again, in the window's logical pixels.
QRegion ExposedRegion(const QExposeEvent& event)
{
    // QExposeEvent::region is deprecated in Qt 6, so the deprecation warning is silenced around
    // the call.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return event.region();
    QT_WARNING_POP
}

}  // namespace

void X11Fill::Cells::Add(const QRect& square, QSize window)
{
    // Squares wholly outside the window mark nothing.
    const QRect shown = square & QRect(QPoint(0, 0), window);
    if (shown.isEmpty())
        return;
    // The grid is rebuilt when nothing is marked, taking a new grid from this square, or when the
    // window size changed, keeping the grid and carrying marks over.
    if (marked_ == 0 || window != window_) {
        std::vector<uint8_t> old;
        const int oldColumns = columns_;
        const int oldRows = rows_;
        if (marked_ == 0) {
            // A square at least a few pixels wide and high gives the cells.
            cell_ = QSize(std::max(square.width(), 4), std::max(square.height(), 4));
            // Puts a cell boundary on the square's edge with the origin in (-size, 0]; the double
            // modulo handles negative coordinates. Example: x 25, width 10 gives offset 5 and
            // origin -5, so cells start at 5, 15, 25 and the square fills exactly one.
            const auto start = [](int at, int size) {
                const int offset = ((at % size) + size) % size;
                return offset == 0 ? 0 : offset - size;
            };
            origin_ = QPoint(start(square.x(), cell_.width()), start(square.y(), cell_.height()));
            used_ = QRect();
        } else {
            old.swap(marks_);
        }
        window_ = window;
        // Rounds up the span from origin to the window's edge. Example: width 100, origin -5, cell
        // 10 gives (105 + 9) / 10 = 11 columns.
        columns_ = (window.width() - origin_.x() + cell_.width() - 1) / cell_.width();
        rows_ = (window.height() - origin_.y() + cell_.height() - 1) / cell_.height();
        marks_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), 0);
        // Marks made in a window of another size stay.
        if (!old.empty()) {
            // Marks are recounted from the overlap of old and new grids; those outside the new
            // size are dropped, and used_ is clipped to match.
            marked_ = 0;
            used_ &= QRect(0, 0, columns_, rows_);
            for (int row = 0; row < std::min(rows_, oldRows); ++row)
                for (int column = 0; column < std::min(columns_, oldColumns); ++column)
                    if (old[static_cast<size_t>(row) * oldColumns + column]) {
                        marks_[static_cast<size_t>(row) * columns_ + column] = 1;
                        ++marked_;
                    }
        }
    }
    // The shown square is at or after the window's corner and the origin at or before it, so these
    // quotients are non-negative and truncation acts as floor.
    const int left = (shown.left() - origin_.x()) / cell_.width();
    const int right = (shown.right() - origin_.x()) / cell_.width();
    const int top = (shown.top() - origin_.y()) / cell_.height();
    const int bottom = (shown.bottom() - origin_.y()) / cell_.height();
    for (int row = top; row <= bottom; ++row) {
        uint8_t* line = marks_.data() + static_cast<size_t>(row) * columns_;
        for (int column = left; column <= right; ++column) {
            // Only newly marked cells are counted, so adding a square twice keeps marked_ right.
            marked_ += line[column] == 0;
            line[column] = 1;
        }
    }
    // used_ grows to hold every mark, bounding later scans.
    used_ |= QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect X11Fill::Cells::CellRect(int column, int row) const
{
    // Edge cells, including those starting before the window's corner, are clipped to the window.
    return QRect(origin_.x() + column * cell_.width(), origin_.y() + row * cell_.height(), cell_.width(),
                 cell_.height()) &
           QRect(QPoint(0, 0), window_);
}

void X11Fill::Cells::Collect(const QRect& area, std::vector<QRect>& parts) const
{
    const QRect rect = area & QRect(QPoint(0, 0), window_);
    if (marked_ == 0 || rect.isEmpty())
        return;
    // The scan covers only cells both in the area and in the used span.
    const int left = std::max((rect.left() - origin_.x()) / cell_.width(), used_.left());
    const int right = std::min((rect.right() - origin_.x()) / cell_.width(), used_.right());
    const int top = std::max((rect.top() - origin_.y()) / cell_.height(), used_.top());
    const int bottom = std::min((rect.bottom() - origin_.y()) / cell_.height(), used_.bottom());
    for (int row = top; row <= bottom; ++row) {
        const uint8_t* line = marks_.data() + static_cast<size_t>(row) * columns_;
        for (int column = left; column <= right; ++column) {
            if (!line[column])
                continue;
            const int first = column;
            // Adjacent marked cells in a row merge into one rectangle, so each row gives disjoint
            // rectangles left to right, as Banded needs.
            while (column < right && line[column + 1])
                ++column;
            parts.push_back((CellRect(first, row) | CellRect(column, row)) & rect);
        }
    }
}

QRegion X11Fill::Cells::Region() const
{
    std::vector<QRect> parts;
    Collect(QRect(QPoint(0, 0), window_), parts);
    return Banded(parts);
}

QRect X11Fill::Cells::Bounds() const
{
    if (marked_ == 0)
        return {};
    return CellRect(used_.left(), used_.top()) | CellRect(used_.right(), used_.bottom());
}

QRegion X11Fill::Cells::Take(const QRegion& area)
{
    QRegion taken;
    std::vector<QRect> parts;
    for (const QRect& area_rect : area) {
        const QRect rect = area_rect & QRect(QPoint(0, 0), window_);
        // Once no mark remains, no later rectangle has anything to give.
        if (marked_ == 0)
            break;
        if (rect.isEmpty())
            continue;
        parts.clear();
        Collect(rect, parts);
        if (parts.empty())
            continue;
        // The marked parts in the rectangle are all handed back, even those of cells only partly
        // inside it.
        taken |= Banded(parts);
        const int left = std::max((rect.left() - origin_.x()) / cell_.width(), used_.left());
        const int right = std::min((rect.right() - origin_.x()) / cell_.width(), used_.right());
        const int top = std::max((rect.top() - origin_.y()) / cell_.height(), used_.top());
        const int bottom = std::min((rect.bottom() - origin_.y()) / cell_.height(), used_.bottom());
        for (int row = top; row <= bottom; ++row) {
            uint8_t* line = marks_.data() + static_cast<size_t>(row) * columns_;
            for (int column = left; column <= right; ++column) {
                // Only cells wholly inside the rectangle are unmarked; a partly exposed cell stays
                // owed for the rest of it.
                if (line[column] && rect.contains(CellRect(column, row))) {
                    line[column] = 0;
                    --marked_;
                }
            }
        }
    }
    // Clearing resets used_, so the next Add takes a fresh grid.
    if (marked_ == 0)
        Clear();
    return taken;
}

void X11Fill::Cells::Clear()
{
    // marks_ keeps its size; Add rebuilds it when marked_ is zero anyway.
    std::fill(marks_.begin(), marks_.end(), uint8_t{0});
    marked_ = 0;
    used_ = QRect();
}

uint32_t X11Fill::PixelFormat::Pixel(uint32_t rgb) const
{
    // rgb is 0xRRGGBB; with masks 0xFF0000, 0xFF00, 0xFF at depth 24, 0x336699 maps to 0x336699.
    return Channel((rgb >> 16) & 0xFF, red) | Channel((rgb >> 8) & 0xFF, green) | Channel(rgb & 0xFF, blue) | rest;
}

std::unique_ptr<X11Fill> X11Fill::ForApplication()
{
    // Any other platform gives null, leaving squares to the toolkit.
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return nullptr;
    // The connection is the toolkit's; the destructor frees only the graphics context, never the
    // connection.
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    return std::unique_ptr<X11Fill>(new X11Fill(x11->connection()));
}

X11Fill::~X11Fill()
{
    if (gc_)
        xcb_free_gc(connection_, gc_);
}

void X11Fill::Prepare(uint32_t window)
{
    // A graphics context is made per window, so the old one is freed first.
    if (gc_)
        xcb_free_gc(connection_, gc_);
    window_ = window;
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, window, 0, nullptr);
    // The new context's colour is unknown, so the first fill must set it.
    foreground_.reset();
    // No format makes Fill refuse every fill for this window.
    format_ = FormatOf(connection_, window);
}

// Runs of squares in one colour go in one request, after one change of
// the graphics context's colour.
bool X11Fill::Fill(QWidget& widget, const std::vector<view::SquareFill>& fills)
{
    const QWindow* native = widget.windowHandle();
    // An unexposed window shows nothing drawn into it, so the toolkit paints instead.
    if (!native || !native->isExposed())
        return false;
    const auto id = static_cast<xcb_window_t>(widget.winId());
    // A different native window id, as after the window is recreated, needs its own context and
    // format.
    if (id != window_)
        Prepare(id);
    if (!format_)
        return false;
    // Cells works in device pixels, so the window size is converted once here.
    const QSize window = view::ToDevice(widget.size(), widget.devicePixelRatioF());
    // Sends the waiting run as one PolyFillRectangle request.
    const auto send = [&] {
        if (!run_.empty())
            xcb_poly_fill_rectangle(connection_, id, gc_, static_cast<uint32_t>(run_.size()), run_.data());
        run_.clear();
    };
    for (const view::SquareFill& fill : fills) {
        const uint32_t pixel = format_->Pixel(fill.rgb);
        // After Prepare foreground_ is empty, so the first square always sets the colour.
        if (pixel != foreground_) {
            send();
            xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &pixel);
            foreground_ = pixel;
        }
        run_.push_back({static_cast<int16_t>(fill.rect.x), static_cast<int16_t>(fill.rect.y),
                       static_cast<uint16_t>(fill.rect.width), static_cast<uint16_t>(fill.rect.height)});
        // Each square is now on screen but not in the toolkit's copy.
        behind_.Add(QRect(fill.rect.x, fill.rect.y, fill.rect.width, fill.rect.height), window);
    }
    send();
    // Sends the buffered requests now instead of leaving them in xcb's buffer.
    xcb_flush(connection_);
    WatchExposes(widget);
    return true;
}

// One rectangle round everything owed: a single transfer to the server.
void X11Fill::CatchUp(QWidget& widget)
{
    // Bounds is in device pixels and update takes logical ones.
    if (!behind_.Empty())
        widget.update(view::ToLogical(behind_.Bounds(), widget.devicePixelRatioF()));
    behind_.Clear();
}

void X11Fill::Forget(QWidget&)
{
    // Owed squares are dropped without any repaint.
    behind_.Clear();
}

// An exposed part of the window is shown again from the toolkit's copy;
// the squares it lacks there are repainted into it first, before the
// toolkit handles the expose, and are owed no more. Those elsewhere wait
// for their own expose or the catch-up.
void X11Fill::WatchExposes(QWidget& widget)
{
    // widget_ follows every call; the filter moves only when the native window changes.
    widget_ = &widget;
    QWindow* native = widget.windowHandle();
    if (native == watched_)
        return;
    // The old window's filter is removed so exposes are never watched twice.
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = native;
    if (native)
        native->installEventFilter(this);
}

bool X11Fill::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watched_ && event->type() == QEvent::Expose && widget_ && !behind_.Empty()) {
        const double ratio = widget_->devicePixelRatioF();
        const QRegion exposed = ExposedRegion(*static_cast<QExposeEvent*>(event));
        // Cells holds device pixels, so the exposed region is converted before owed cells are
        // taken.
        const QRegion owed = behind_.Take(ToDevice(exposed, ratio));
        // At ratio 1 the owed region is already logical; otherwise each rectangle is converted
        // separately.
        if (ratio == 1.0) {
            widget_->update(owed);
        } else {
            for (const QRect& rect : owed)
                widget_->update(view::ToLogical(rect, ratio));
        }
    }
    // The expose is never filtered out, so the toolkit still handles it.
    return QObject::eventFilter(watched, event);
}

}  // namespace platform
