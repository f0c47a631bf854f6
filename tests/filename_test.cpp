#include <string>

#include <QString>

#include <gtest/gtest.h>

#include "filename.h"

namespace {

// Every argument, valid UTF-8 or not, comes back as the same bytes; valid
// text reads as the same characters Qt reads.
TEST(Arguments, KeepTheirBytes)
{
    const std::string arguments[] = {
        "plain.png",
        "caf\xc3\xa9.png",            // UTF-8 é
        "caf\xe9.png",                // Latin-1 é
        "caf\xe8.png",                // another, which must not name the same file
        "\xf0\x9f\x90\xad.png",       // a four-byte sequence
        "\xc0\xaf",                   // an overlong '/'
        "\xed\xa0\x80",               // an encoded surrogate
        "\xf4\x90\x80\x80",           // past U+10FFFF
        "\xe2\x82",                   // cut short
        "\xff\xfe",
        std::string("a\0b", 3),
        "",
    };
    for (const std::string& bytes : arguments) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const QString text = cli::DecodeArgument(QByteArrayView(bytes.data(), bytes.size()));
        EXPECT_EQ(cli::EncodeArgument(text), bytes);
        if (QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString() == bytes) {
            EXPECT_EQ(text, QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
    }
    EXPECT_NE(cli::DecodeArgument("caf\xe9.png"), cli::DecodeArgument("caf\xe8.png"));
    EXPECT_NE(cli::DecodeArgument("caf\xe9.png"), cli::DecodeArgument("caf\xef\xbf\xbd.png"));
}

TEST(Arguments, TextNoArgumentGivesIsRefused)
{
    EXPECT_FALSE(cli::EncodeArgument(QString(QChar(0xD800)) + QStringLiteral(".png")));
    EXPECT_FALSE(cli::EncodeArgument(QString(QChar(0xDC10))));
}

// A complaint stays on one line and shows what was given.
TEST(Arguments, PrintableEscapesWhatWouldBreakTheLine)
{
    EXPECT_EQ(cli::Printable(QStringLiteral("5\n")), QStringLiteral("5\\n"));
    EXPECT_EQ(cli::Printable(QStringLiteral("a\tb\rc\x1b")), QStringLiteral("a\\tb\\rc\\x1b"));
    EXPECT_EQ(cli::Printable(cli::DecodeArgument("caf\xe9.png")), QStringLiteral("caf\\xe9.png"));
    EXPECT_EQ(cli::Printable(QStringLiteral("café 🐭.png")), QStringLiteral("café 🐭.png"));
}

}  // namespace
