#include "filename.h"

namespace cli {

namespace {

constexpr char16_t KeptByteBase = 0xDC00;   // + a byte from 0x80 to 0xFF

bool Continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0.
// Overlong forms, surrogates and code points past U+10FFFF are invalid.
qsizetype SequenceLength(QByteArrayView bytes)
{
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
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
    for (qsizetype i = 2; i < length; ++i)
        if (!Continuation(at(i)))
            return 0;
    return length;
}

}  // namespace

QString DecodeArgument(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const qsizetype length = SequenceLength(bytes);
        if (length == 0) {
            text += QChar(static_cast<char16_t>(KeptByteBase + static_cast<unsigned char>(bytes[0])));
            bytes = bytes.sliced(1);
        } else {
            text += QString::fromUtf8(bytes.first(length));
            bytes = bytes.sliced(length);
        }
    }
    return text;
}

std::optional<std::string> EncodeArgument(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    qsizetype runStart = 0;
    // Valid runs are converted whole; a kept byte ends the run before it.
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            bytes += text.sliced(runStart, end - runStart).toStdString();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (!QChar::isSurrogate(unit))
            continue;
        if (unit < KeptByteBase + 0x80 || unit > KeptByteBase + 0xFF)
            return std::nullopt;
        flush(i);
        bytes += static_cast<char>(unit - KeptByteBase);
        runStart = i + 1;
    }
    flush(text.size());
    return bytes;
}

QString Printable(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        switch (unit) {
        case u'\n': shown += QLatin1String("\\n"); continue;
        case u'\t': shown += QLatin1String("\\t"); continue;
        case u'\r': shown += QLatin1String("\\r"); continue;
        default: break;
        }
        if (unit < 0x20 || unit == 0x7F)
            shown += QStringLiteral("\\x%1").arg(unit, 2, 16, QLatin1Char('0'));
        else if (unit >= KeptByteBase + 0x80 && unit <= KeptByteBase + 0xFF)
            shown += QStringLiteral("\\x%1").arg(unit - KeptByteBase, 2, 16, QLatin1Char('0'));
        else
            shown += ch;
    }
    return shown;
}

}  // namespace cli
