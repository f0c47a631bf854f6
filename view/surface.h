#pragma once

#include <chrono>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "geometry.h"
#include "mice.h"

namespace view {

// A square filled on a surface, in the surface's device pixels.
struct SquareFill {
    QRect rect;
    QRgb rgb;
};

// Draws filled squares straight on a window, where the window system lets
// a program do that (X11): a few bytes per square, where a repaint through
// the toolkit sends the squares' pixels and, when it paints over squares it
// has just sent, first waits for the display to have read them, a round
// trip per hand-over while the mice run.
class DirectFill {
public:
    virtual ~DirectFill() = default;
    // Draws the fills in order on `window`'s native window, their rects in
    // that window's device pixels, and sends them to the display; false,
    // with nothing drawn, where this cannot be done.
    virtual bool Fill(QWidget& window, const std::vector<SquareFill>& fills) = 0;
};

// An image surface: a widget that shows a bitmap. A cleared surface has no
// bitmap, paints nothing and lets its parent show through; the next paint
// on it makes a white bitmap of the widget's current size. The bitmap's
// memory is kept across clears and reused when the size still fits.
// Bitmaps are in device pixels, one bitmap pixel to one screen pixel, and
// every size and rectangle a surface takes or gives is in device pixels.
//
// Squares filled on a shown surface reach the window system in batches
// rather than one by one: FillRect collects them, and Present, Flush or, at
// the latest, a timer one frame of the screen after the first of them hands
// the batch over. The screen shows one picture per frame, so no square is
// shown later than its frame would allow, while a caller that fills more
// often than the screen's frames (the mouse step) hands over fewer, larger
// batches: less work on both sides of the connection to the display.
//
// With a DirectFill, a batch goes straight to the window, except squares
// under a widget stacked above the surface. The toolkit's own copy of the
// window (which it shows again when the window is exposed) then lags behind
// for those squares; it is brought up to date through a repaint when the
// window is exposed and by Flush, so that what any later hand-over or
// expose shows is the bitmap.
class Surface : public QWidget {
public:
    explicit Surface(QWidget* parent);

    bool HasBitmap() const { return hasBitmap_; }
    // The widget's size in device pixels: the size of the bitmap it shows.
    QSize DeviceSize() const;
    const QImage& Bitmap() const { return image_; }

    // Drops the bitmap.
    void Clear();
    // Fills the part of rect that lies on the bitmap, making a white bitmap
    // first if there is none; on a shown surface that part waits for the
    // next hand-over.
    void FillRect(const QRect& rect, QRgb rgb);
    // A bitmap of the current size whose every pixel the caller overwrites.
    QImage& Overwrite();

    // Squares filled from now on may go straight to the window; null, the
    // default, sends everything through the toolkit.
    void SetDirectFill(DirectFill* direct) { direct_ = direct; }

    // The caller fills again in about nextFill: the squares waiting now are
    // handed over at once unless they can wait for that fill and still go
    // within one frame of the first of them.
    void Present(std::chrono::milliseconds nextFill);
    // Hands the waiting squares over now, through the toolkit, with any the
    // toolkit's copy of the window lacks: the picture settles.
    void Flush();
    // The part filled and not yet handed over.
    const QRegion& Pending() const { return pending_; }
    // One frame of the surface's screen.
    std::chrono::microseconds FramePeriod() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hands the waiting squares over, straight to the window where it can.
    void Send();
    void Repaint(const QRegion& region);
    // What widgets stacked above this one cover of it, in device pixels.
    QRegion CoveredAbove() const;
    void WatchExposes();

    QImage image_;
    bool hasBitmap_ = false;
    QRegion pending_;
    DirectFill* direct_ = nullptr;
    std::vector<SquareFill> fills_;   // pending_ square by square, in order, for direct_
    std::vector<SquareFill> open_;    // those of fills_ going to direct_, in window pixels
    QRect behind_;                    // holds every square sent straight since the toolkit's last copy
    QPointer<QWindow> watched_;       // the native window whose exposes are watched
    std::chrono::steady_clock::time_point pendingSince_;
    QTimer frameTimer_;   // hands the squares over one frame after the first
};

// Paints the whole grid on the surface, square by square in index order,
// each square that is on the surface in its colour; where no square passes
// the on-surface test the surface is left cleared. Heads are not drawn.
void DrawMaze(Surface& surface, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice);

// Paints the square mouse n stands on, red for a head, else in its trail
// colour, if the square is on the surface.
void DrawMouse(Surface& surface, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice,
               int n, bool head);

// The page flip: draw(target) into the hidden surface, then swap which of
// the two is visible. image1 is visible when image2 is hidden.
template <class Draw>
void PageFlip(Surface& image1, Surface& image2, Draw&& draw)
{
    const bool v = !image1.isHidden();
    draw(v ? image2 : image1);
    image1.setVisible(!v);
    image2.setVisible(v);
}

}  // namespace view
