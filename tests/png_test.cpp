// The PNG encoder: what it writes reads back, in the toolkit's PNG reader,
// as the very pixels it was given, with the resolution it was told and
// valid chunks; and the same pixels always give the same bytes.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>
#include <zlib.h>

#include "bitmap.h"
#include "png.h"

namespace {

// The chunk's four-letter type and its data bytes, without the length field or the CRC.
struct Chunk {
    std::string type;
    std::string data;
};

// Reads a big-endian 32-bit value. The casts to unsigned char stop bytes of 0x80 and above from
// sign-extending; bytes 00 00 02 BC give 700.
uint32_t ReadUint32(std::string_view bytes, size_t at)
{
    return uint32_t{static_cast<unsigned char>(bytes[at])} << 24 |
           uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16 |
           uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8 | uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

// The file's chunks after the signature, each checked against its CRC;
// an ill-formed file fails the test.
std::vector<Chunk> Chunks(const std::string& png)
{
    std::vector<Chunk> chunks;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Each chunk takes 12 + length bytes: 4 for the length, 4 for the type, the data, then a
    // 4-byte CRC.
    for (size_t at = 8; at < png.size();) {
        if (at + 12 > png.size()) {
            ADD_FAILURE() << "a chunk cut short at " << at;
            break;
        }
        const uint32_t length = ReadUint32(png, at);
        // The length comes from the file itself, so it is checked against the file's size before
        // any data is read.
        if (at + 12 + length > png.size()) {
            ADD_FAILURE() << "a chunk longer than the file at " << at;
            break;
        }
        // The CRC covers the type and the data but not the length, hence the offset of 4 and the 4
        // + length bytes; crc32(0, nullptr, 0) gives zlib's starting value.
        const auto* covered = reinterpret_cast<const Bytef*>(png.data() + at + 4);
        EXPECT_EQ(ReadUint32(png, at + 8 + length), crc32(crc32(0, nullptr, 0), covered, 4 + length))
            << png.substr(at + 4, 4);
        chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

// Bitmaps that try the encoder's corners: one pixel; one row and one
// column; solid squares as pictures have them; every byte value next to
// every other, above and beside, so that each filtered difference wraps;
// noise that compresses to more than one IDAT chunk.
std::vector<view::Bitmap> Samples()
{
    std::vector<view::Bitmap> samples;
    samples.emplace_back(view::Size{1, 1}, 0xFF123456u);
    samples.emplace_back(view::Size{300, 1}, 0xFFFFFFFFu);
    samples.emplace_back(view::Size{1, 300}, 0xFF000000u);

    // A blue field with a black block set 4 pixels in from each side, and one small square of
    // another colour inside it.
    view::Bitmap squares({64, 48}, 0xFF0000FFu);
    squares.FillRect({4, 4, 56, 40}, 0xFF000000u);
    squares.FillRect({8, 8, 4, 4}, 0xFF61A0C3u);
    samples.push_back(squares);

    // Red falls across x, green rises down y and blue mixes both, so neighbouring pixels differ in
    // every channel.
    view::Bitmap ramps({256, 256}, 0);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
            ramps.Row(y)[x] = 0xFF000000u | static_cast<uint32_t>((255 - x) << 16 | y << 8 | ((x * 7 + y * 13) & 0xFF));
    samples.push_back(ramps);

    view::Bitmap noise({700, 600}, 0);
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(1);
    for (int32_t y = 0; y < noise.Height(); ++y)
        for (int32_t x = 0; x < noise.Width(); ++x)
            noise.Row(y)[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    samples.push_back(noise);
    return samples;
}

TEST(Png, ReadsBackAsTheSamePixels)
{
    for (const view::Bitmap& bitmap : Samples()) {
        SCOPED_TRACE(testing::Message() << bitmap.Width() << "x" << bitmap.Height());
        // 3780 dots per metre is about 96 dots per inch (3780 × 0.0254 ≈ 96.01).
        const auto png = cli::EncodePng(bitmap, 3780);
        ASSERT_TRUE(png);
        const std::vector<Chunk> chunks = Chunks(*png);
        ASSERT_GE(chunks.size(), 4u);
        EXPECT_EQ(chunks.front().type, "IHDR");
        EXPECT_EQ(chunks.back().type, "IEND");
        const QImage image = QImage::fromData(QByteArray(png->data(), static_cast<qsizetype>(png->size())), "png");
        ASSERT_FALSE(image.isNull());
        // Colour type 2 carries no alpha, so the reader gives RGB32 with every pixel opaque.
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        ASSERT_EQ(image.width(), bitmap.Width());
        ASSERT_EQ(image.height(), bitmap.Height());
        int faults = 0;
        for (int32_t y = 0; y < bitmap.Height() && faults < 5; ++y)
            for (int32_t x = 0; x < bitmap.Width() && faults < 5; ++x)
                if (image.pixel(x, y) != bitmap.At(x, y)) {
                    ++faults;
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << image.pixel(x, y)
                                  << ", expected " << bitmap.At(x, y);
                }
    }
}

// 8-bit RGB, not interlaced; image data split in chunks where it is long.
TEST(Png, HeaderAndDataChunks)
{
    const std::vector<view::Bitmap> samples = Samples();
    const view::Bitmap& noise = samples.back();
    const auto png = cli::EncodePng(noise, 3780);
    ASSERT_TRUE(png);
    const std::vector<Chunk> chunks = Chunks(*png);
    ASSERT_FALSE(chunks.empty());
    const std::string& header = chunks.front().data;
    // The IHDR chunk holds the width, the height, then five bytes: bit depth 8, colour type 2
    // (RGB), and compression, filter and interlace all 0.
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(ReadUint32(header, 0), 700u);
    EXPECT_EQ(ReadUint32(header, 4), 600u);
    EXPECT_EQ(header.substr(8), std::string("\x08\x02\x00\x00\x00", 5));
    int data = 0;
    for (const Chunk& chunk : chunks)
        data += chunk.type == "IDAT";
    // Noise barely compresses, so its data must span more than one IDAT chunk.
    EXPECT_GT(data, 1);
}

TEST(Png, StatesTheResolutionInMetres)
{
    const view::Bitmap bitmap({3, 2}, 0xFF808080u);
    // 2835 is about 72 dots per inch; 0x01020304 has four different bytes, so any byte-order error
    // shows.
    for (const uint32_t dots : {3780u, 2835u, 0x01020304u}) {
        SCOPED_TRACE(dots);
        const auto png = cli::EncodePng(bitmap, dots);
        ASSERT_TRUE(png);
        std::vector<Chunk> physical;
        for (const Chunk& chunk : Chunks(*png))
            if (chunk.type == "pHYs")
                physical.push_back(chunk);
        ASSERT_EQ(physical.size(), 1u);
        ASSERT_EQ(physical[0].data.size(), 9u);
        EXPECT_EQ(ReadUint32(physical[0].data, 0), dots);
        EXPECT_EQ(ReadUint32(physical[0].data, 4), dots);
        // Unit byte 1 means the two values are in dots per metre.
        EXPECT_EQ(physical[0].data[8], '\x01');
        const QImage image = QImage::fromData(QByteArray(png->data(), static_cast<qsizetype>(png->size())), "png");
        EXPECT_EQ(image.dotsPerMeterX(), static_cast<int>(dots));
        EXPECT_EQ(image.dotsPerMeterY(), static_cast<int>(dots));
    }
}

TEST(Png, SamePixelsGiveTheSameBytes)
{
    for (const view::Bitmap& bitmap : Samples()) {
        SCOPED_TRACE(testing::Message() << bitmap.Width() << "x" << bitmap.Height());
        const view::Bitmap copy = bitmap;
        const auto first = cli::EncodePng(bitmap, 3780);
        const auto second = cli::EncodePng(copy, 3780);
        ASSERT_TRUE(first && second);
        // The encoder must be deterministic: two separate encodings of equal pixels must give
        // identical bytes.
        EXPECT_TRUE(*first == *second);
    }
}

TEST(Png, NullBitmapIsNotEncoded)
{
    // A null bitmap gives no value rather than an empty PNG.
    EXPECT_FALSE(cli::EncodePng(view::Bitmap(), 3780));
}

}  // namespace
