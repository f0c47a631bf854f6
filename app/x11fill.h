#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWindow>
#include <xcb/xcb.h>

#include "directfill.h"

namespace platform {

// Fills squares on an X11 window through the toolkit's own connection to
// the display: a solid fill per square, in the window's pixel format, with
// one graphics context kept per window. A fill is refused, so the squares
// go through the toolkit, unless:
// - the application runs on X11 (ForApplication gives none elsewhere:
//   Wayland, offscreen);
// - the widget's native window is exposed (mapped and not hidden);
// - its visual is true-colour or direct-colour, so a colour is laid out in
//   bits of the pixel.
// The caller sends only squares in device pixels equal to the window's
// (a pixel ratio of 1).
//
// What the toolkit's copy of the window lacks is kept as the cells the
// squares filled since the last catch-up cover; an expose of part of the
// window has the widget repaint those of them in that part, before the
// toolkit shows its copy there.
class X11Fill final : public QObject, public DirectFill {
public:
    // Null where the application does not run on X11.
    static std::unique_ptr<X11Fill> ForApplication();
    ~X11Fill() override;
    X11Fill(const X11Fill&) = delete;
    X11Fill& operator=(const X11Fill&) = delete;

    bool Fill(QWidget& widget, const std::vector<view::SquareFill>& fills) override;
    void CatchUp(QWidget& widget) override;
    void Forget(QWidget& widget) override;
    // The squares the toolkit's copy lacks, in the widget's device pixels.
    QRegion Behind() const { return behind_.Region(); }

    // How an RGB colour is laid out in a pixel of a true-colour window.
    struct PixelFormat {
        uint32_t red;
        uint32_t green;
        uint32_t blue;
        uint32_t rest;   // bits of the depth outside the colour, set to 1 (opaque alpha)

        uint32_t Pixel(uint32_t rgb) const;
    };

    // Cells of a grid over a window, in its device pixels, each marked when
    // a square covering part of it is added. The grid is taken from the
    // first square added while none is marked: the mice's squares are the
    // maze's equal cells, so each of them marks exactly one cell; any other
    // square marks every cell it touches.
    class Cells {
    public:
        // Marks the cells `square` touches in a window of `window` pixels.
        void Add(const QRect& square, QSize window);
        // The marked cells, clipped to the window.
        QRegion Region() const;
        // Their bounding rectangle.
        QRect Bounds() const;
        // The marked cells' parts inside `area`, unmarking the cells that
        // lie wholly inside one of its rectangles.
        QRegion Take(const QRegion& area);
        void Clear();
        bool Empty() const { return marked_ == 0; }

    private:
        QRect CellRect(int column, int row) const;
        // The marked cells' parts in `rect`, row by row.
        void Collect(const QRect& rect, std::vector<QRect>& parts) const;

        QSize window_;
        QPoint origin_;   // where cell (0, 0) begins, at or before the window's corner
        QSize cell_;
        int columns_ = 0;
        int rows_ = 0;
        std::vector<uint8_t> marks_;   // row by row
        int marked_ = 0;
        QRect used_;   // columns and rows holding every mark
    };

private:
    explicit X11Fill(xcb_connection_t* connection) : connection_(connection) {}
    // Readies the graphics context and pixel format for `window`.
    void Prepare(uint32_t window);
    void WatchExposes(QWidget& widget);
    bool eventFilter(QObject* watched, QEvent* event) override;

    xcb_connection_t* connection_;
    uint32_t window_ = 0;   // the window gc_ and format_ are for
    uint32_t gc_ = 0;
    std::optional<uint32_t> foreground_;   // gc_'s colour
    std::optional<PixelFormat> format_;    // none where colours are not laid out in bits
    std::vector<xcb_rectangle_t> run_;     // squares of one colour waiting for their request
    Cells behind_;                         // covers every square filled since the toolkit's last copy
    QPointer<QWidget> widget_;             // the widget behind_ is for
    QPointer<QWindow> watched_;            // its native window, whose exposes are watched
};

}  // namespace platform
