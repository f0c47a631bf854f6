// The form's window in the tests: the surfaces' bitmaps as images, to set
// against what the window shows, and a window that also tells the test
// each time it shows a surface whole.
#pragma once

#include <functional>
#include <ostream>

#include <QImage>
#include <QSize>

#include "bitmap.h"
#include "window.h"

// A copy of the bitmap's pixels; a null image for an empty bitmap.
inline QImage Image(const view::Bitmap& bitmap)
{
    if (bitmap.Null())
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(bitmap.Data()), bitmap.Width(), bitmap.Height(),
                  static_cast<qsizetype>(bitmap.Stride()), QImage::Format_RGB32)
        .copy();
}

inline QSize ToQSize(view::Size size)
{
    return QSize(size.width, size.height);
}

namespace view {

// How a failed check shows a size.
inline std::ostream& operator<<(std::ostream& out, const Size& size)
{
    return out << size.width << " x " << size.height;
}

}  // namespace view

// The toolkit's window, which counts the surfaces the form has it show
// whole: the form shows one after every page flip and only then, so this
// counts flips. `onFlip` sees the surface before the window takes it.
class WatchedWindow : public FormWindow {
public:
    using FormWindow::FormWindow;

    void ShowSurface(const view::Surface& surface) override
    {
        ++flips;
        if (onFlip)
            onFlip(surface);
        FormWindow::ShowSurface(surface);
    }

    int flips = 0;
    std::function<void(const view::Surface&)> onFlip;
};
