#include "picture.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include <QBuffer>
#include <QImageWriter>

#include "colours.h"
#include "filename.h"
#include "geometry.h"
#include "outputfile.h"

namespace cli {

namespace {

QString CannotWrite(const QString& path, const QString& why)
{
    return QStringLiteral("cannot write %1: %2").arg(Printable(path), why);
}

QString NotAnArgument()
{
    return QStringLiteral("the name is not one a command line can give");
}

void FillSquare(QImage& image, const maze::Grid& grid, const view::Geometry& at, int32_t k, QRgb rgb)
{
    const view::Point p = view::SquareAt(grid, at, k);
    for (int32_t y = p.y; y < p.y + at.blocksize; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + p.x, line + p.x + at.blocksize, rgb);
    }
}

}  // namespace

std::optional<QSize> PictureSize(const maze::Grid& grid, int scale)
{
    const int64_t w = int64_t{grid.W()} * scale;
    const int64_t h = int64_t{grid.H()} * scale;
    if (scale < 1 || w > PictureMaxSide || h > PictureMaxSide)
        return std::nullopt;
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

// The grid is laid out at `scale` pixels a square from the picture's
// corner, the same placement the view uses with no offset, so every pixel
// belongs to exactly one square and is written with its colour.
QImage Picture(const maze::Grid& grid, const mice::Mice& mice, int scale)
{
    const std::optional<QSize> size = PictureSize(grid, scale);
    if (!size)
        return {};
    QImage image(*size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.setDotsPerMeterX(PictureDotsPerMeter);
    image.setDotsPerMeterY(PictureDotsPerMeter);

    const view::Geometry at{scale, 0, 0};
    const view::ColourTable colour(mice);
    for (int32_t k = 1; k <= grid.Size(); ++k)
        FillSquare(image, grid, at, k, colour(grid.at(k)));
    for (int n = 1; n <= mice::MouseCount; ++n)
        FillSquare(image, grid, at, mice.Mouse(n).pos, view::ToRgb(mice.Mouse(n).color));
    return image;
}

std::optional<QByteArray> EncodePng(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

std::optional<QString> SavePicture(const QImage& image, const QString& path)
{
    const auto name = EncodeArgument(path);
    if (!name)
        return CannotWrite(path, NotAnArgument());
    // A picture too big for the memory at hand comes as a null image.
    if (image.isNull())
        return CannotWrite(path, QStringLiteral("not enough memory to make the picture"));
    const auto png = EncodePng(image);
    if (!png)
        return CannotWrite(path, QStringLiteral("the picture could not be encoded as PNG"));
    const auto written = WriteAtomically(*name, std::string_view(png->constData(), static_cast<size_t>(png->size())));
    if (const auto* fault = std::get_if<OutputFault>(&written))
        return CannotWrite(path, QString::fromLocal8Bit(fault->Text()));
    return std::nullopt;
}

std::optional<QString> CheckWritable(const QString& path)
{
    const auto name = EncodeArgument(path);
    if (!name)
        return CannotWrite(path, NotAnArgument());
    const auto resolved = ResolveOutput(*name);
    if (const auto* fault = std::get_if<OutputFault>(&resolved))
        return CannotWrite(path, QString::fromLocal8Bit(fault->Text()));
    return std::nullopt;
}

}  // namespace cli
