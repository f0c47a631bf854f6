#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

#include "surface.h"

namespace platform {

// Fills squares on an X11 window through the toolkit's own connection to
// the display: a solid fill per square, in the window's pixel format, with
// one graphics context kept per window.
class X11Fill final : public view::DirectFill {
public:
    // Null where the application does not run on X11.
    static std::unique_ptr<X11Fill> ForApplication();
    ~X11Fill() override;
    X11Fill(const X11Fill&) = delete;
    X11Fill& operator=(const X11Fill&) = delete;

    bool Fill(QWidget& window, const std::vector<view::SquareFill>& fills) override;

    // How an RGB colour is laid out in a pixel of a true-colour window.
    struct PixelFormat {
        uint32_t red;
        uint32_t green;
        uint32_t blue;
        uint32_t rest;   // bits of the depth outside the colour, set to 1 (opaque alpha)

        uint32_t Pixel(uint32_t rgb) const;
    };

private:
    explicit X11Fill(xcb_connection_t* connection) : connection_(connection) {}
    // Readies the graphics context and pixel format for `window`.
    void Prepare(uint32_t window);

    xcb_connection_t* connection_;
    uint32_t window_ = 0;   // the window gc_ and format_ are for
    uint32_t gc_ = 0;
    std::optional<uint32_t> foreground_;   // gc_'s colour
    std::optional<PixelFormat> format_;    // none where colours are not laid out in bits
    std::vector<xcb_rectangle_t> run_;     // squares of one colour waiting for their request
};

}  // namespace platform
