#include "picture.h"

#include <algorithm>

#include <QImageWriter>
#include <QSaveFile>

#include "colours.h"
#include "geometry.h"

namespace cli {

namespace {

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

std::optional<QString> SavePicture(const QImage& image, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        // Leaving without commit discards the temporary file.
        file.cancelWriting();
        return QStringLiteral("cannot write %1: %2").arg(path, writer.errorString());
    }
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

std::optional<QString> CheckWritable(const QString& path)
{
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, probe.errorString());
    probe.cancelWriting();
    return std::nullopt;
}

}  // namespace cli
