#include "png.h"

#include <array>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace cli {

namespace {

constexpr std::string_view Signature{"\x89PNG\r\n\x1a\n", 8};

// Image data goes in chunks of at most this many bytes, so that a reader
// never needs one large buffer for them.
constexpr size_t IdatChunkMax = size_t{1} << 20;

// The fixed choices that make the bytes a function of the pixels: the
// strongest zlib compression and the Up filter on every row, which turns
// the repeated rows of a picture drawn in solid squares into zeros.
constexpr int CompressionLevel = 9;
constexpr int WindowBits = 15;    // the largest window, in a zlib wrapper as PNG wants
constexpr int MemoryLevel = 9;
constexpr unsigned char RowFilterUp = 2;

void PutUint32(std::string& out, uint32_t value)
{
    out += static_cast<char>(value >> 24);
    out += static_cast<char>((value >> 16) & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// A chunk: its data's length, its type and data, and the CRC of those two.
void PutChunk(std::string& out, std::string_view type, std::string_view data)
{
    PutUint32(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out += type;
    out += data;
    const auto* covered = reinterpret_cast<const Bytef*>(out.data() + typeAt);
    PutUint32(out, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), covered, static_cast<uInt>(4 + data.size()))));
}

// A deflate stream that is ended however the encoding ends.
class Deflater {
public:
    Deflater() { ok_ = deflateInit2(&stream_, CompressionLevel, Z_DEFLATED, WindowBits, MemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater()
    {
        if (ok_)
            deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool Ok() const { return ok_; }

    // Compresses `input` onto `out`; with `finish` the stream ends after it.
    bool Add(const std::vector<unsigned char>& input, bool finish, std::string& out)
    {
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
        std::array<unsigned char, 1 << 16> buffer;
        for (;;) {
            stream_.next_out = buffer.data();
            stream_.avail_out = static_cast<uInt>(buffer.size());
            const int result = deflate(&stream_, finish ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR)
                return false;
            out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream_.avail_out);
            // Without finishing, all input is taken once zlib leaves room
            // in the buffer; finishing ends with the stream's end.
            if (finish ? result == Z_STREAM_END : stream_.avail_out != 0)
                return true;
        }
    }

private:
    z_stream stream_{};
    bool ok_ = false;
};

}  // namespace

// Each row is sent to zlib as it is filtered, so only two rows of RGB bytes
// are held besides the compressed data.
std::optional<std::string> EncodePng(const view::Bitmap& bitmap, uint32_t dotsPerMeter)
{
    if (bitmap.Null())
        return std::nullopt;
    const auto width = static_cast<size_t>(bitmap.Width());

    std::string header;
    PutUint32(header, static_cast<uint32_t>(bitmap.Width()));
    PutUint32(header, static_cast<uint32_t>(bitmap.Height()));
    header += std::string_view("\x08\x02\x00\x00\x00", 5);   // 8 bits, RGB, deflate, filter set 0, not interlaced

    std::string physical;
    PutUint32(physical, dotsPerMeter);
    PutUint32(physical, dotsPerMeter);
    physical += '\x01';   // the unit is the metre

    Deflater deflater;
    if (!deflater.Ok())
        return std::nullopt;
    std::string compressed;
    // The row above the first is all zeros, as the Up filter takes it.
    std::vector<unsigned char> previous(width * 3, 0);
    std::vector<unsigned char> current(width * 3);
    std::vector<unsigned char> filtered(1 + width * 3);
    filtered[0] = RowFilterUp;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const view::Pixel* row = bitmap.Row(y);
        for (size_t x = 0; x < width; ++x) {
            current[3 * x] = static_cast<unsigned char>(row[x] >> 16);
            current[3 * x + 1] = static_cast<unsigned char>(row[x] >> 8);
            current[3 * x + 2] = static_cast<unsigned char>(row[x]);
        }
        for (size_t i = 0; i < current.size(); ++i)
            filtered[1 + i] = static_cast<unsigned char>(current[i] - previous[i]);
        if (!deflater.Add(filtered, y + 1 == bitmap.Height(), compressed))
            return std::nullopt;
        previous.swap(current);
    }

    std::string png(Signature);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "pHYs", physical);
    for (size_t at = 0; at < compressed.size(); at += IdatChunkMax)
        PutChunk(png, "IDAT", std::string_view(compressed).substr(at, IdatChunkMax));
    PutChunk(png, "IEND", {});
    return png;
}

}  // namespace cli
