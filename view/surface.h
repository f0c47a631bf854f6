#pragma once

#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "geometry.h"
#include "mice.h"

namespace view {

// A square filled on a surface, in the surface's device pixels.
struct SquareFill {
    Rect rect;
    Pixel rgb;
};

// An image surface: a bitmap the size of the window's client area, shown
// while the surface is visible. A cleared surface has no bitmap, paints
// nothing and lets the window's background show through; the next paint
// on it makes a white bitmap of the surface's current size. The bitmap's
// memory is kept across clears and reused. Sizes and rectangles are in
// device pixels, one bitmap pixel to one pixel of the screen.
//
// Squares filled on a visible surface are also kept, in order, until the
// form hands them to the screen: a hidden surface is shown whole when it
// becomes visible, a visible one square by square.
class Surface {
public:
    bool HasBitmap() const { return hasBitmap_; }
    const Bitmap& GetBitmap() const { return bitmap_; }
    // The size the surface has on the window: the size of its bitmap.
    Size DeviceSize() const { return size_; }
    void SetSize(Size size) { size_ = size; }

    bool Visible() const { return visible_; }
    // Hiding drops the squares waiting to be shown.
    void SetVisible(bool visible);

    // Drops the bitmap.
    void Clear() { hasBitmap_ = false; }
    // Fills the part of rect that lies on the bitmap, making a white bitmap
    // first if there is none; on a visible surface that part waits to be
    // shown. Returns whether any of it lies on the bitmap.
    bool FillRect(const Rect& rect, Pixel rgb);
    // A bitmap of the current size whose every pixel the caller overwrites.
    Bitmap& Overwrite();

    // The squares filled since they were last taken, in order.
    const std::vector<SquareFill>& Pending() const { return pending_; }
    void DropPending() { pending_.clear(); }

private:
    Bitmap bitmap_;
    Size size_;
    bool hasBitmap_ = false;
    bool visible_ = false;
    std::vector<SquareFill> pending_;
};

// Paints the whole grid on the surface, square by square in index order,
// each square that is on the surface in its colour; where no square passes
// the on-surface test the surface is left cleared. Heads are not drawn.
void DrawMaze(Surface& surface, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice);

// Paints the square mouse n stands on, red for a head, else in its trail
// colour, if the square is on the surface; returns whether it was.
bool DrawMouse(Surface& surface, const maze::Grid& grid, const Geometry& view, const mice::Mice& mice, int n,
               bool head);

// The page flip: draw(target) into the hidden surface, then swap which of
// the two is visible. image1 is visible when image2 is hidden.
template <class Draw>
void PageFlip(Surface& image1, Surface& image2, Draw&& draw)
{
    const bool v = image1.Visible();
    draw(v ? image2 : image1);
    image1.SetVisible(!v);
    image2.SetVisible(v);
}

}  // namespace view
