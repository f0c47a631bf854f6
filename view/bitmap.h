#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace view {

// A pixel of a bitmap: 0xFFRRGGBB, 32-bit XRGB with the top byte set, the
// layout of Qt's RGB32 images and of a 32-bit Windows DIB section, so a
// front end shows a bitmap's rows without converting them.
using Pixel = uint32_t;

struct Size {
    int32_t width = 0;
    int32_t height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle of pixels: x..x + width - 1 across, y..y + height - 1 down.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    int32_t Right() const { return x + width; }     // one past the last column
    int32_t Bottom() const { return y + height; }   // one past the last row

    // The part of this rectangle inside `other`; empty when they do not meet.
    Rect Intersected(const Rect& other) const
    {
        const int32_t left = std::max(x, other.x);
        const int32_t top = std::max(y, other.y);
        const int32_t right = std::min(Right(), other.Right());
        const int32_t bottom = std::min(Bottom(), other.Bottom());
        if (right <= left || bottom <= top)
            return {};
        return {left, top, right - left, bottom - top};
    }
    // The smallest rectangle holding both; an empty one adds nothing.
    Rect United(const Rect& other) const
    {
        if (other.Empty())
            return *this;
        if (Empty())
            return other;
        const int32_t left = std::min(x, other.x);
        const int32_t top = std::min(y, other.y);
        return {left, top, std::max(Right(), other.Right()) - left, std::max(Bottom(), other.Bottom()) - top};
    }
    bool Intersects(const Rect& other) const { return !Intersected(other).Empty(); }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// Pixels in rows, top row first, each row `width` pixels with no padding.
// An empty bitmap (0 x 0) holds nothing.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(Size size, Pixel fill)
        : size_(size), pixels_(static_cast<size_t>(std::max(size.width, 0)) * static_cast<size_t>(std::max(size.height, 0)), fill)
    {
    }

    Size GetSize() const { return size_; }
    int32_t Width() const { return size_.width; }
    int32_t Height() const { return size_.height; }
    bool Null() const { return pixels_.empty(); }
    Rect Bounds() const { return {0, 0, size_.width, size_.height}; }

    // Changes the size, keeping the memory where it is large enough; the
    // pixels are undefined until written.
    void Resize(Size size)
    {
        size_ = size;
        pixels_.resize(static_cast<size_t>(std::max(size.width, 0)) * static_cast<size_t>(std::max(size.height, 0)));
    }

    Pixel* Row(int32_t y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(size_.width); }
    const Pixel* Row(int32_t y) const { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(size_.width); }
    Pixel At(int32_t x, int32_t y) const { return Row(y)[x]; }
    Pixel* Data() { return pixels_.data(); }
    const Pixel* Data() const { return pixels_.data(); }
    // Bytes from one row to the next.
    size_t Stride() const { return static_cast<size_t>(size_.width) * sizeof(Pixel); }

    void Fill(Pixel pixel) { std::fill(pixels_.begin(), pixels_.end(), pixel); }
    // Fills the part of `rect` that lies on the bitmap.
    void FillRect(const Rect& rect, Pixel pixel)
    {
        const Rect area = rect.Intersected(Bounds());
        for (int32_t y = area.y; y < area.Bottom(); ++y)
            std::fill(Row(y) + area.x, Row(y) + area.Right(), pixel);
    }

private:
    Size size_;
    std::vector<Pixel> pixels_;
};

}  // namespace view
