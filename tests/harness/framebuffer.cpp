/*
 * Maps the XWD screen file that Xvfb keeps in the given directory and copies rectangles of its
 * pixels into QImages. The constructor opens, maps and checks the file once. On any failure it
 * records a message in error_ and leaves pixels_ null, so Region then returns an image of the
 * clipped size without copying into it. The mapping lasts until destruction, and each Region call
 * reads the file as mapped at that moment.
 */
#include "framebuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace harness {

namespace {

// The XWD header: 25 big-endian 32-bit fields, then the colour map (12
// bytes an entry), then the pixels.
constexpr size_t HeaderFields = 25;
// Positions of the header fields read here, counted in 32-bit words from the start of the file.
enum Field {
    HeaderSize = 0,
    Width = 4,
    Height = 5,
    ByteOrder = 7,
    BitsPerPixel = 11,
    BytesPerLine = 12,
    RedMask = 14,
    GreenMask = 15,
    BlueMask = 16,
    ColourCount = 19,
};
constexpr size_t ColourEntry = 12;

uint32_t BigEndian(const unsigned char* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

Framebuffer::Framebuffer(const fs::path& dir)
{
    const fs::path file = dir / "Xvfb_screen0";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error_ = "cannot open " + file.string() + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return;
    }
    length_ = static_cast<size_t>(st.st_size);
    // Files shorter than the 25 header fields (100 bytes) are not mapped, so every field read
    // below stays inside the mapping.
    void* map = length_ >= HeaderFields * 4 ? ::mmap(nullptr, length_, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED) {
        error_ = "cannot map " + file.string();
        return;
    }
    map_ = map;
    const auto* bytes = static_cast<const unsigned char*>(map);
    const auto field = [&](Field f) { return BigEndian(bytes + 4 * f); };
    // Only the layout Xvfb uses for 24-bit screens is read: 32 bits a
    // pixel, least significant byte first, as QRgb without alpha.
    if (field(BitsPerPixel) != 32 || field(ByteOrder) != 0 || field(RedMask) != 0xFF0000 ||
        field(GreenMask) != 0xFF00 || field(BlueMask) != 0xFF) {
        error_ = "not a 24-bit little-endian framebuffer: " + file.string();
        return;
    }
    width_ = field(Width);
    height_ = field(Height);
    bytesPerLine_ = field(BytesPerLine);
    // Pixels start after the header and the colour map: a header size of 100 with 256 colours puts
    // them at 100 + 256 * 12 = 3172.
    const size_t offset = field(HeaderSize) + size_t{field(ColourCount)} * ColourEntry;
    // Checks that all rows fit in the mapping before Region reads any of them.
    if (offset + size_t{bytesPerLine_} * height_ > length_) {
        error_ = "framebuffer file shorter than its header says: " + file.string();
        return;
    }
    pixels_ = bytes + offset;
}

Framebuffer::~Framebuffer()
{
    if (map_)
        ::munmap(map_, length_);
}

QImage Framebuffer::Region(const QRect& region) const
{
    // Clipping to the screen keeps every row and column offset inside the mapping; a region wholly
    // off screen gives an empty image.
    const QRect r = region & QRect(0, 0, static_cast<int>(width_), static_cast<int>(height_));
    QImage image(r.size(), QImage::Format_RGB32);
    if (!pixels_ || r.isEmpty())
        return image;
    for (int y = 0; y < r.height(); ++y) {
        const unsigned char* from = pixels_ + size_t(r.top() + y) * bytesPerLine_ + size_t(r.left()) * 4;
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::memcpy(to, from, size_t(r.width()) * 4);
        // The file's pixels have no alpha byte, so it is set to make each pixel opaque.
        for (int x = 0; x < r.width(); ++x)
            to[x] |= 0xFF000000u;
    }
    return image;
}

}  // namespace harness
