#include "filename.h"

namespace cli {

namespace {

bool Continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0.
// Overlong forms, surrogates and code points past U+10FFFF are invalid.
size_t SequenceLength(std::string_view bytes)
{
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || !Continuation(at(1), low, high))
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (!Continuation(at(i)))
            return 0;
    return length;
}

void Escape(std::string& shown, unsigned char byte)
{
    static constexpr char Hex[] = "0123456789abcdef";
    shown += "\\x";
    shown += Hex[byte >> 4];
    shown += Hex[byte & 0xF];
}

}  // namespace

// A byte that starts no valid sequence is escaped on its own, and reading
// goes on at the next byte, so a cut-short sequence shows all its bytes.
std::string Printable(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        const size_t length = SequenceLength(text);
        if (length > 1) {
            shown += text.substr(0, length);
            text.remove_prefix(length);
            continue;
        }
        text.remove_prefix(1);
        switch (byte) {
        case '\n': shown += "\\n"; continue;
        case '\t': shown += "\\t"; continue;
        case '\r': shown += "\\r"; continue;
        default: break;
        }
        if (length == 0 || byte < 0x20 || byte == 0x7F)
            Escape(shown, byte);
        else
            shown += static_cast<char>(byte);
    }
    return shown;
}

}  // namespace cli
