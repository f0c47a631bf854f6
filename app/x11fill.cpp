#include "x11fill.h"

#include <bit>
#include <cstdlib>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "device.h"

namespace platform {

namespace {

// An 8-bit channel in the bits of `mask`.
uint32_t Channel(uint32_t value, uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int bits = std::popcount(mask);
    const uint32_t scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    return (scaled << std::countr_zero(mask)) & mask;
}

std::optional<X11Fill::PixelFormat> FormatOf(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes)
        return std::nullopt;
    const xcb_visualid_t visual = attributes->visual;
    std::free(attributes);
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem; xcb_screen_next(&screen)) {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
            for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem; xcb_visualtype_next(&type)) {
                const xcb_visualtype_t& v = *type.data;
                if (v.visual_id != visual)
                    continue;
                if (v._class != XCB_VISUAL_CLASS_TRUE_COLOR && v._class != XCB_VISUAL_CLASS_DIRECT_COLOR)
                    return std::nullopt;
                const uint8_t bits = depth.data->depth;
                const uint32_t all = bits >= 32 ? ~0u : (1u << bits) - 1;
                return X11Fill::PixelFormat{v.red_mask, v.green_mask, v.blue_mask,
                                            all & ~(v.red_mask | v.green_mask | v.blue_mask)};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

uint32_t X11Fill::PixelFormat::Pixel(uint32_t rgb) const
{
    return Channel((rgb >> 16) & 0xFF, red) | Channel((rgb >> 8) & 0xFF, green) | Channel(rgb & 0xFF, blue) | rest;
}

std::unique_ptr<X11Fill> X11Fill::ForApplication()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return nullptr;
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
    if (gc_)
        xcb_free_gc(connection_, gc_);
    window_ = window;
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, window, 0, nullptr);
    foreground_.reset();
    format_ = FormatOf(connection_, window);
}

// Runs of squares in one colour go in one request, after one change of
// the graphics context's colour.
bool X11Fill::Fill(QWidget& widget, const std::vector<view::SquareFill>& fills)
{
    const QWindow* native = widget.windowHandle();
    if (!native || !native->isExposed())
        return false;
    const auto id = static_cast<xcb_window_t>(widget.winId());
    if (id != window_)
        Prepare(id);
    if (!format_)
        return false;
    const auto send = [&] {
        if (!run_.empty())
            xcb_poly_fill_rectangle(connection_, id, gc_, static_cast<uint32_t>(run_.size()), run_.data());
        run_.clear();
    };
    for (const view::SquareFill& fill : fills) {
        const uint32_t pixel = format_->Pixel(fill.rgb);
        if (pixel != foreground_) {
            send();
            xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &pixel);
            foreground_ = pixel;
        }
        run_.push_back({static_cast<int16_t>(fill.rect.x), static_cast<int16_t>(fill.rect.y),
                       static_cast<uint16_t>(fill.rect.width), static_cast<uint16_t>(fill.rect.height)});
        behind_ |= QRect(fill.rect.x, fill.rect.y, fill.rect.width, fill.rect.height);
    }
    send();
    xcb_flush(connection_);
    WatchExposes(widget);
    return true;
}

void X11Fill::CatchUp(QWidget& widget)
{
    if (!behind_.isEmpty())
        widget.update(view::ToLogical(behind_, widget.devicePixelRatioF()));
    behind_ = QRect();
}

void X11Fill::Forget(QWidget&)
{
    behind_ = QRect();
}

// An exposed window is shown again from the toolkit's copy; the squares it
// lacks are repainted into it first, before the toolkit handles the expose.
void X11Fill::WatchExposes(QWidget& widget)
{
    widget_ = &widget;
    QWindow* native = widget.windowHandle();
    if (native == watched_)
        return;
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = native;
    if (native)
        native->installEventFilter(this);
}

bool X11Fill::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watched_ && event->type() == QEvent::Expose && widget_)
        CatchUp(*widget_);
    return QObject::eventFilter(watched, event);
}

}  // namespace platform
