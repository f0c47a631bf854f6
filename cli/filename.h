#pragma once

#include <optional>
#include <string>

#include <QByteArrayView>
#include <QString>

// Command-line arguments are bytes. They are read as UTF-8, and every byte
// that is not part of a valid UTF-8 sequence is kept as the lone surrogate
// U+DC80 + (byte - 0x80), which no valid text contains; so an argument
// turned back into bytes is exactly the argument given, whatever its
// encoding, and a file name names exactly the file asked for.
namespace cli {

QString DecodeArgument(QByteArrayView bytes);

// The bytes DecodeArgument read, or nothing for text no argument can give
// (a surrogate outside the kept bytes').
std::optional<std::string> EncodeArgument(const QString& text);

// The text for a one-line message: control characters and kept bytes
// written as C escapes (\n, \t, \xe9), everything else as it is.
QString Printable(const QString& text);

}  // namespace cli
