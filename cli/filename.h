#pragma once

#include <string>
#include <string_view>

// Command-line arguments, and so file names, are bytes. They are kept as
// the bytes given, whatever their encoding, so that a name names exactly
// the file asked for; only messages read them as UTF-8.
namespace cli {

// The text for a one-line message: control characters and bytes that are
// not part of valid UTF-8 written as C escapes (\n, \t, \xe9), valid UTF-8
// as it is.
std::string Printable(std::string_view text);

}  // namespace cli
