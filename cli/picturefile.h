#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures written to the file a command line names.
namespace cli {

// The image as PNG bytes, made in memory so that nothing of the encoder's
// reaches the terminal; nothing when it cannot be encoded.
std::optional<QByteArray> EncodePng(const QImage& image);

// Whether a picture may be written at `path` (as DecodeArgument read it):
// what can be known before a run, checked before it. Returns the reason,
// "cannot write NAME: why", if not.
std::optional<QString> CheckPictureTarget(const QString& path);

// Writes the image as PNG at `path`, all or nothing (see WriteAtomically).
// Returns the reason, one line with the system's own words, if it failed.
std::optional<QString> WritePicture(const QImage& image, const QString& path);

}  // namespace cli
