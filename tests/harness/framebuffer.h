// The screen of an Xvfb started with "-fbdir DIR", read straight from the
// file the server keeps its framebuffer in (DIR/Xvfb_screen0, an XWD
// image). A region costs a copy instead of a grab: at 7680 x 4320 import
// takes longer than the whole intro, a region of the centre well under a
// frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QImage>
#include <QRect>

#include "process.h"

namespace harness {

class Framebuffer {
public:
    // Maps the file of screen 0 in `dir`; see Ready().
    explicit Framebuffer(const fs::path& dir);
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    bool Ready() const { return pixels_ != nullptr; }
    const std::string& Error() const { return error_; }

    // The pixels of `region` (inside the screen) as they are now, as a
    // Format_RGB32 image of the region's size.
    QImage Region(const QRect& region) const;

private:
    void* map_ = nullptr;
    size_t length_ = 0;
    const unsigned char* pixels_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t bytesPerLine_ = 0;
    std::string error_;
};

}  // namespace harness
