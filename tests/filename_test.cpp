#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "filename.h"
#include "options.h"

namespace {

// Every file name, valid UTF-8 or not, is taken as the same bytes, and a
// complaint shows valid text as it is.
TEST(Arguments, KeepTheirBytes)
{
    const std::string names[] = {
        "plain",
        "caf\xc3\xa9",            // UTF-8 é
        "caf\xe9",                // Latin-1 é
        "caf\xe8",                // another, which must not name the same file
        "\xf0\x9f\x90\xad",       // a four-byte sequence
        "\xc0\xaf",               // an overlong '/'
        "\xed\xa0\x80",           // an encoded surrogate
        "\xf4\x90\x80\x80",       // past U+10FFFF
        "\xe2\x82",               // cut short
        "\xff\xfe",
        std::string("a\0b", 3),
        "",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        const std::string path = "d/" + name + ".png";
        for (const char* option : {"--save", "--render"}) {
            const auto parsed = cli::ParseOptions({"quorvane", option, path});
            const auto* options = std::get_if<cli::Options>(&parsed);
            ASSERT_NE(options, nullptr) << std::get<cli::Exit>(parsed).text;
            EXPECT_EQ(std::string(option) == "--save" ? options->save : options->render, path);
        }
    }
    EXPECT_NE(cli::Printable("caf\xe9.png"), cli::Printable("caf\xe8.png"));
    EXPECT_NE(cli::Printable("caf\xe9.png"), cli::Printable("caf\xef\xbf\xbd.png"));
}

// A complaint stays on one line and shows what was given: control
// characters and each byte outside valid UTF-8 escaped, valid text as it is.
TEST(Arguments, PrintableEscapesWhatWouldBreakTheLine)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"5\n", "5\\n"},
        {"a\tb\rc\x1b\x7f", "a\\tb\\rc\\x1b\\x7f"},
        {"caf\xe9.png", "caf\\xe9.png"},
        {"caf\xc3\xa9 \xf0\x9f\x90\xad.png", "caf\xc3\xa9 \xf0\x9f\x90\xad.png"},
        {"\xc2\x85", "\xc2\x85"},                     // valid UTF-8, shown as it is
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xe2\x82x", "\\xe2\\x82x"},
        {"\xff\xfe", "\\xff\\xfe"},
        {std::string("a\0b", 3), "a\\x00b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(cli::Printable(c.text), c.shown);
    }
}

}  // namespace
