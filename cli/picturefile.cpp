/*
 * Encodes a QImage as PNG in memory and checks or writes the file that a QString names. Each name
 * is first turned back into command-line bytes with EncodeArgument, and a name without such bytes
 * is refused before anything else. CheckPictureTarget only resolves the output, while WritePicture
 * encodes the image and then hands the bytes to WriteAtomically. Faults from either become one
 * "cannot write NAME: why" line.
 */
#include "picturefile.h"

#include <variant>

#include <QBuffer>
#include <QImageWriter>

#include "filename.h"
#include "outputfile.h"

namespace cli {

namespace {

QString CannotWrite(const QString& path, const QString& why)
{
    return QStringLiteral("cannot write %1: %2").arg(Printable(path), why);
}

QString CannotWrite(const QString& path, const OutputFault& fault)
{
    // The fault's text is in the system's local encoding, so it is decoded with fromLocal8Bit.
    return CannotWrite(path, QString::fromLocal8Bit(fault.Text()));
}

}  // namespace

std::optional<QByteArray> EncodePng(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    // The writer fills `bytes` through an open write-only QBuffer, so the PNG never touches a file
    // until WriteAtomically gets it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

std::optional<QString> CheckPictureTarget(const QString& path)
{
    const auto bytes = EncodeArgument(path);
    if (!bytes)
        return CannotWrite(path, QStringLiteral("the name is not one a command line can give"));
    const auto resolved = ResolveOutput(*bytes);
    if (const auto* fault = std::get_if<OutputFault>(&resolved))
        return CannotWrite(path, *fault);
    return std::nullopt;
}

std::optional<QString> WritePicture(const QImage& image, const QString& path)
{
    // The name is checked before the image, so an unusable name is reported even when the image is
    // also null.
    const auto bytes = EncodeArgument(path);
    if (!bytes)
        return CannotWrite(path, QStringLiteral("the name is not one a command line can give"));
    // A picture too big for the memory at hand comes as a null image.
    if (image.isNull())
        return CannotWrite(path, QStringLiteral("not enough memory to make the picture"));
    const auto png = EncodePng(image);
    if (!png)
        return CannotWrite(path, QStringLiteral("the picture could not be encoded as PNG"));
    // QByteArray's size is a signed count and is never negative, so the cast to size_t for the
    // view keeps its value.
    const auto written = WriteAtomically(*bytes, std::string_view(png->constData(), static_cast<size_t>(png->size())));
    if (const auto* fault = std::get_if<OutputFault>(&written))
        return CannotWrite(path, *fault);
    return std::nullopt;
}

}  // namespace cli
