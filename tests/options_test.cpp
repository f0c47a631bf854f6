/*
 * Drives cli::ParseOptions through table-driven cases and checks the Options or Exit it returns,
 * along with cli::ParseWindowId, cli::OptionTable and cli::HelpText. Parse prepends a program
 * path, so each case lists only the real arguments. An Options result means the run goes ahead,
 * while an Exit carries a status and a text to print. Accepted cases compare each parsed field.
 * Refused cases require the usage status, the "quorvane: " prefix, a named complaint and a single
 * line. The table tests tie the help text, stated bounds and defaults to each entry's own reader,
 * so table and parser cannot drift apart.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "options.h"
#include "version.h"

namespace {

using cli::Exit;
using cli::Options;
using Args = std::vector<std::string>;
using view::Size;

// Prepends a program path as argv[0], so ParseOptions sees the shape of a real command line while
// each case starts at its first argument.
std::variant<Options, Exit> Parse(const Args& args)
{
    Args all{"/usr/bin/quorvane"};
    all.insert(all.end(), args.begin(), args.end());
    return cli::ParseOptions(all);
}

// Joins the arguments with single spaces for SCOPED_TRACE, so a failing case names its command
// line; an empty list shows as "(no arguments)" rather than an empty trace.
std::string Describe(const Args& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += (text.empty() ? "" : " ") + arg;
    return args.empty() ? "(no arguments)" : text;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The first `count` words of `text`, spaced as they are there.
std::string FirstWords(const std::string& text, int count)
{
    size_t end = 0;
    // Each step moves end to the next space after the previous one: for "a b c d" and count 3 the
    // spaces are at 1, 3 and 5, so end is 5 and the result is "a b c". With fewer spaces than
    // count, find returns npos and substr keeps the whole text.
    for (int i = 0; i < count && end != std::string::npos; ++i)
        end = text.find(' ', i == 0 ? 0 : end + 1);
    return text.substr(0, end);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    // Splits at every newline, and the tail after the last one is always pushed: "a\nb\n" gives
    // "a", "b" and an empty line, and text without a newline gives itself.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    lines.push_back(text.substr(from));
    return lines;
}

}  // namespace

namespace view {

// Lets gtest print a Size as WIDTHxHEIGHT in failure messages; it lives in namespace view so
// argument-dependent lookup finds it for view::Size.
std::ostream& operator<<(std::ostream& out, const Size& size)
{
    return out << size.width << "x" << size.height;
}

}  // namespace view

namespace {

TEST(ParseOptions, NoArgumentsAskForTheMaximisedWindowAndNoFiles)
{
    const auto parsed = Parse({});
    const Options* o = std::get_if<Options>(&parsed);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->seed);
    EXPECT_FALSE(o->window);
    EXPECT_TRUE(o->save.empty());
    EXPECT_TRUE(o->render.empty());
    // With nothing given, size keeps its default of 1920x1080 and scale keeps 4; the accepted
    // cases below expect these same defaults wherever the options leave them unset.
    EXPECT_EQ(o->size, (Size{1920, 1080}));
    EXPECT_EQ(o->scale, 4);
}

// One accepted command line and every field ParseOptions should produce from it; an empty optional
// or string means the option was not given.
struct Good {
    Args args;
    std::optional<uint64_t> seed;
    std::optional<Size> window;
    std::string save;
    std::string render;
    Size size;
    int scale;
};

TEST(ParseOptions, AcceptsEveryOptionInItsForms)
{
    const Size fhd{1920, 1080};
    // Covers range ends (0 and UINT64_MAX for --seed, 1x1 and 7680x4320 for --window), both the
    // separate and the = form, a single dash, leading zeros ("007" is 7) and an upper-case X
    // between width and height.
    const std::vector<Good> cases = {
        {{"--seed", "0"}, 0, {}, {}, {}, fhd, 4},
        {{"--seed", "18446744073709551615"}, UINT64_MAX, {}, {}, {}, fhd, 4},
        {{"--seed=42"}, 42, {}, {}, {}, fhd, 4},
        {{"-seed", "42"}, 42, {}, {}, {}, fhd, 4},
        {{"--seed", "007"}, 7, {}, {}, {}, fhd, 4},
        {{"--window", "1280x720"}, {}, Size{1280, 720}, {}, {}, fhd, 4},
        {{"--window", "1x1"}, {}, Size{1, 1}, {}, {}, fhd, 4},
        {{"--window", "7680x4320"}, {}, Size{7680, 4320}, {}, {}, fhd, 4},
        {{"--window", "640X480"}, {}, Size{640, 480}, {}, {}, fhd, 4},
        {{"--save", "out.png"}, {}, {}, "out.png", {}, fhd, 4},
        {{"--save", "/tmp/OUT.PNG", "--scale", "1"}, {}, {}, "/tmp/OUT.PNG", {}, fhd, 1},
        {{"--window", "200x160", "--seed", "5", "--save", "a.png", "--scale", "64"},
         5, Size{200, 160}, "a.png", {}, fhd, 64},
        {{"--render", "r.png"}, {}, {}, {}, "r.png", fhd, 4},
        {{"--render", "r.png", "--size", "200x160", "--seed", "9", "--scale", "2"},
         9, {}, {}, "r.png", Size{200, 160}, 2},
        // The largest client size at the largest scale whose picture fits.
        {{"--render", "r.png", "--size", "7680x4320", "--scale", "25"}, {}, {}, {}, "r.png", Size{7680, 4320}, 25},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(Describe(c.args));
        const auto parsed = Parse(c.args);
        const Options* o = std::get_if<Options>(&parsed);
        // On a refusal the Exit's text is printed, so a failing case shows the parser's complaint.
        ASSERT_NE(o, nullptr) << std::get<Exit>(parsed).text;
        EXPECT_EQ(o->seed, c.seed);
        EXPECT_EQ(o->window, c.window);
        EXPECT_EQ(o->save, c.save);
        EXPECT_EQ(o->render, c.render);
        EXPECT_EQ(o->size, c.size);
        EXPECT_EQ(o->scale, c.scale);
    }
}

// The monitor's name is taken as given; which names exist is known only
// once the display is open.
TEST(ParseOptions, TakesTheScreensNameAsGiven)
{
    // "eDP-1 " keeps its trailing space in the expected result, because the name is stored exactly
    // as given.
    for (const std::string name : {"DP-1", "HDMI-A-1", "DUMMY1", "eDP-1 ", "Virtual-1"}) {
        SCOPED_TRACE(name);
        // Each name is tried both as a separate value and joined with =, the second alongside
        // --window to show the two options combine.
        for (const Args& args : {Args{"--screen", name}, Args{"--screen=" + name, "--window", "640x480"}}) {
            const auto parsed = Parse(args);
            const Options* o = std::get_if<Options>(&parsed);
            ASSERT_NE(o, nullptr) << std::get<Exit>(parsed).text;
            EXPECT_EQ(o->screen, name);
        }
    }
    const auto parsed = Parse({"--seed", "1"});
    // Without --screen the name stays empty.
    EXPECT_TRUE(std::get<Options>(parsed).screen.empty());
}

// One refused command line and a piece of text its complaint must contain.
struct Bad {
    Args args;
    const char* says;   // part of the complaint: the option and what it expects
};

TEST(ParseOptions, RefusesBadInputWithOneLineNamingTheOption)
{
    // With the default square, 25 is the largest scale a 7680x4320 picture takes and 26 is
    // refused; a square of 3 gives a larger grid, so there 8 fits and 9 is refused.
    const std::vector<Bad> cases = {
        {{"--foo"}, "unknown option '--foo'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--window=1x1", "--bogus", "3"}, "unknown option '--bogus'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--seed"}, "--seed expects an unsigned 64-bit decimal number"},
        {{"--seed", "-1"}, "--seed expects an unsigned 64-bit decimal number"},
        {{"--seed", "+1"}, "--seed expects"},
        {{"--seed", " 1"}, "--seed expects"},
        {{"--seed", "1.5"}, "--seed expects"},
        {{"--seed", "0x10"}, "--seed expects"},
        {{"--seed", ""}, "--seed expects"},
        {{"--seed", "18446744073709551616"}, "--seed expects"},
        {{"--seed", "--window", "10x10"}, "--seed expects"},
        {{"--seed", "1", "--seed", "1"}, "--seed given more than once"},
        {{"--window"}, "--window expects WIDTHxHEIGHT"},
        {{"--window", "0x5"}, "--window expects WIDTHxHEIGHT from 1x1 to 7680x4320"},
        {{"--window", "7681x100"}, "--window expects WIDTHxHEIGHT"},
        {{"--window", "100x4321"}, "--window expects WIDTHxHEIGHT"},
        {{"--window", "1280"}, "--window expects WIDTHxHEIGHT"},
        {{"--window", "1280x"}, "--window expects WIDTHxHEIGHT"},
        {{"--window", "x720"}, "--window expects WIDTHxHEIGHT"},
        {{"--window", "1280*720"}, "--window expects WIDTHxHEIGHT"},
        {{"--window", "-1x5"}, "--window expects WIDTHxHEIGHT"},
        {{"--window", "99999999999x1"}, "--window expects WIDTHxHEIGHT"},
        {{"--size", "100x100"}, "--size applies only to --render"},
        {{"--render", "r.png", "--size", "0x0"}, "--size expects WIDTHxHEIGHT"},
        {{"--save", "a.png", "--scale", "0"}, "--scale expects a whole number from 1 to 64"},
        {{"--save", "a.png", "--scale", "65"}, "--scale expects a whole number from 1 to 64"},
        {{"--save", "a.png", "--scale", "four"}, "--scale expects"},
        {{"--scale", "4"}, "--scale applies only to --save or --render"},
        {{"--save", "a.jpg"}, "--save expects a file name ending in .png"},
        {{"--save", ".png"}, "--save expects a file name ending in .png"},
        {{"--save", ""}, "--save expects a file name ending in .png"},
        {{"--render"}, "--render expects a file name ending in .png"},
        {{"--render", "r.png", "--window", "10x10"}, "--window cannot be combined with --render"},
        {{"--render", "r.png", "--save", "s.png"}, "--save cannot be combined with --render"},
        {{"--render", "r.png", "--size", "7680x4320", "--scale", "26"}, "--scale 26 is too large"},
        {{"--window", "7680x4320", "--save", "s.png", "--scale", "26"}, "--scale 26 is too large"},
        {{"--help=1"}, "--help"},
        {{"--root=1"}, "--root"},
        {{"--window-id"}, "--window-id expects an X11 window id, decimal or 0x hexadecimal"},
        {{"--window-id", "0"}, "--window-id expects an X11 window id"},
        {{"--window-id", "0x100000000"}, "--window-id expects an X11 window id"},
        {{"--window-id", "root"}, "--window-id expects an X11 window id"},
        {{"--root", "--window-id", "5", "--window", "10x10"}, "--window-id cannot be combined with --window"},
        {{"--root", "--window", "10x10"}, "--root cannot be combined with --window"},
        {{"--window-id", "5", "--render", "r.png"}, "--window-id cannot be combined with --render"},
        {{"--loop"}, "--loop expects a whole number of seconds from 0 to 3600"},
        {{"--loop", "3601"}, "--loop expects a whole number of seconds from 0 to 3600"},
        {{"--loop", "-1"}, "--loop expects"},
        {{"--loop", "1.5"}, "--loop expects"},
        {{"--interval", "0"}, "--interval expects a whole number from 1 to 1000"},
        {{"--interval", "1001"}, "--interval expects a whole number from 1 to 1000"},
        {{"--render", "r.png", "--loop", "5"}, "--loop applies only to a window"},
        {{"--render", "r.png", "--interval", "5"}, "--interval applies only to a window"},
        // A trailing newline is refused like a leading space, and quoted
        // escaped so that the complaint stays one line.
        {{"--seed", "5\n"}, "--seed expects an unsigned 64-bit decimal number, 0 to 18446744073709551615 (got '5\\n')"},
        {{"--window", "64x64\n"}, "(got '64x64\\n')"},
        {{"--render", "r.png", "--size", "64x64\n"}, "(got '64x64\\n')"},
        {{"--save", "a.png", "--scale", "4\n"}, "(got '4\\n')"},
        {{"--save", "a.png\n"}, "(got 'a.png\\n')"},
        {{"--seed", "\n5"}, "(got '\\n5')"},
        {{"stray\tvalue"}, "unexpected argument 'stray\\tvalue'"},
        {{"--screen"}, "--screen expects a monitor's output name"},
        {{"--screen", ""}, "--screen expects a monitor's output name"},
        {{"--screen", "DP-1", "--screen", "DP-2"}, "--screen given more than once"},
        {{"--render", "r.png", "--screen", "DP-1"}, "--screen cannot be combined with --render"},
        {{"--root", "--screen", "DP-1"}, "--root cannot be combined with --screen"},
        {{"--screen", "DP-1", "--window-id", "5"}, "--window-id cannot be combined with --screen"},
        {{"--window-id", "5\n"}, "(got '5\\n')"},
        // "--" ends the options, "-" is an argument, "=" splits only once.
        {{"--", "--seed", "1"}, "unexpected argument '--seed'"},
        {{"-"}, "unexpected argument '-'"},
        {{"--seed=1=2"}, "(got '1=2')"},
        {{"--help=1"}, "Unexpected value after '--help'."},
        {{"-h=1"}, "Unexpected value after '-h'."},
        {{"-hv"}, "unknown option '--hv'"},
        {{"--square"}, "--square expects a whole number from 3 to 64 or auto"},
        {{"--square", "2"}, "--square expects a whole number from 3 to 64 or auto (got '2')"},
        {{"--square", "65"}, "--square expects a whole number from 3 to 64 or auto"},
        {{"--square", "0"}, "--square expects"},
        {{"--square", ""}, "--square expects"},
        {{"--square", "11px"}, "--square expects"},
        {{"--square", "Auto"}, "--square expects"},
        {{"--square", "-11"}, "--square expects"},
        {{"--square", "11", "--square", "auto"}, "--square given more than once"},
        {{"--render", "r.png", "--square", "auto"}, "--square auto follows a screen's text size"},
        // The grid a smaller square gives is larger, and so is its picture.
        {{"--render", "r.png", "--size", "7680x4320", "--square", "3", "--scale", "9"}, "--scale 9 is too large"},
        {{"--window", "7680x4320", "--square", "3", "--save", "s.png", "--scale", "9"}, "--scale 9 is too large"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(Describe(c.args));
        const auto parsed = Parse(c.args);
        const Exit* e = std::get_if<Exit>(&parsed);
        ASSERT_NE(e, nullptr);
        // Every refusal is a usage error that begins with the program's name, contains the case's
        // text and holds no newline, even where the bad value itself had one.
        EXPECT_EQ(e->status, cli::ExitUsage);
        EXPECT_TRUE(e->text.starts_with("quorvane: ")) << e->text;
        EXPECT_TRUE(Contains(e->text, c.says)) << e->text;
        EXPECT_FALSE(Contains(e->text, "\n")) << e->text;
    }
}

// The window's square size: a number of device pixels or auto, in every
// place a window goes; a --render picture fits as its grid for the square
// does. An automatic square in a window is checked against --scale once
// its screen is known.
TEST(ParseOptions, SquareInPixelsOrAuto)
{
    // Each expected choice pairs a pixel count with whether auto was asked for; auto keeps the
    // count at 11, the same as giving no --square at all.
    const struct {
        Args args;
        view::SquareChoice square;
    } cases[] = {
        {{}, {11, false}},
        {{"--square", "3"}, {3, false}},
        {{"--square", "64"}, {64, false}},
        {{"--square=16", "--window", "640x480"}, {16, false}},
        {{"-square", "011"}, {11, false}},
        {{"--square", "auto"}, {11, true}},
        {{"--square", "auto", "--root"}, {11, true}},
        {{"--square", "22", "--window-id", "5", "--save", "a.png"}, {22, false}},
        {{"--render", "r.png", "--size", "7680x4320", "--square", "3", "--scale", "8"}, {3, false}},
        {{"--render", "r.png", "--size", "7680x4320", "--square", "64", "--scale", "64"}, {64, false}},
        {{"--window", "7680x4320", "--square", "auto", "--save", "s.png", "--scale", "64"}, {11, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.args));
        const auto parsed = Parse(c.args);
        const Options* o = std::get_if<Options>(&parsed);
        ASSERT_NE(o, nullptr) << std::get<Exit>(parsed).text;
        EXPECT_EQ(o->square, c.square);
    }
}

TEST(WindowId, DecimalOrHexNonZeroAndThirtyTwoBits)
{
    // ParseWindowId accepts decimal or 0x/0X hexadecimal from 1 to 0xFFFFFFFF. It returns nullopt
    // for zero, for values past 32 bits, for signs, spaces, exponents, bad hex digits, a trailing
    // newline, and for empty or prefix-only text.
    const struct {
        const char* text;
        std::optional<uint32_t> id;
    } cases[] = {
        {"26", 26},         {"0x1a", 26},         {"0X1A", 26},          {"0x00600008", 0x600008},
        {"4294967295", 0xFFFFFFFFu},              {"0xffffffff", 0xFFFFFFFFu},
        {"0", std::nullopt},                      {"0x0", std::nullopt},
        {"4294967296", std::nullopt},             {"0x100000000", std::nullopt},
        {"", std::nullopt}, {"0x", std::nullopt}, {"-5", std::nullopt},  {"+5", std::nullopt},
        {" 5", std::nullopt}, {"5 ", std::nullopt}, {"1e3", std::nullopt}, {"0x1g", std::nullopt},
        {"abc", std::nullopt}, {"99999999999999999999999", std::nullopt}, {"5\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cli::ParseWindowId(c.text), c.id);
    }
}

// Which window the picture goes into, and how the runs follow each other.
TEST(ParseOptions, HostingLoopAndInterval)
{
    // Each case gives the hosting and timing fields it should yield; interval is 10 whenever it is
    // not given, and loop stays empty.
    const struct {
        Args args;
        bool root;
        std::optional<uint32_t> windowId;
        std::optional<int> loop;
        int interval;
    } cases[] = {
        {{}, false, {}, {}, 10},
        {{"--root"}, true, {}, {}, 10},
        {{"-root"}, true, {}, {}, 10},
        {{"--window-id", "0x600008"}, false, 0x600008, {}, 10},
        {{"--window-id=6291464"}, false, 0x600008, {}, 10},
        // xscreensaver's settings start a preview so: the id names the window.
        {{"--root", "--window-id", "0x600008"}, true, 0x600008, {}, 10},
        {{"-window-id", "0x600008", "-root"}, true, 0x600008, {}, 10},
        {{"--loop", "0"}, false, {}, 0, 10},
        {{"--loop", "3600", "--interval", "1"}, false, {}, 3600, 1},
        {{"--root", "--loop", "30", "--interval", "1000", "--seed", "3", "--save", "a.png"}, true, {}, 30, 1000},
        {{"--window", "640x480", "--loop", "2"}, false, {}, 2, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.args));
        const auto parsed = Parse(c.args);
        const Options* o = std::get_if<Options>(&parsed);
        ASSERT_NE(o, nullptr) << std::get<Exit>(parsed).text;
        EXPECT_EQ(o->root, c.root);
        EXPECT_EQ(o->windowId, c.windowId);
        // Hosted() must be true exactly when --root or a window id was given.
        EXPECT_EQ(o->Hosted(), c.root || c.windowId);
        EXPECT_EQ(o->loop, c.loop);
        EXPECT_EQ(o->interval, c.interval);
    }
}

TEST(ParseOptions, HelpAndVersionPrintAndSucceed)
{
    // Help exits with status 0, starts with the usage line and must mention each option listed
    // here.
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        const auto parsed = Parse({flag});
        const Exit* e = std::get_if<Exit>(&parsed);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->status, 0);
        EXPECT_TRUE(e->text.starts_with("Usage: quorvane [options]\n")) << e->text;
        for (const char* option : {"--seed", "--window", "--save", "--render", "--size", "--scale", "--version",
                                   "--root", "--window-id", "--loop", "--interval", "--screen", "--square"})
            EXPECT_TRUE(Contains(e->text, option)) << option;
    }
    for (const char* flag : {"--version", "-v"}) {
        SCOPED_TRACE(flag);
        const auto parsed = Parse({flag});
        const Exit* e = std::get_if<Exit>(&parsed);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->status, 0);
        // The version text is the program name followed by cli::Version, with nothing after it.
        EXPECT_EQ(e->text, std::string("quorvane ") + cli::Version);
    }
}

// Whether two option sets ask for the same run.
bool Same(const Options& a, const Options& b)
{
    // Compares every Options field these tests set; StatedBoundsAndDefaultsAreTheReadersOwn relies
    // on it to see that reading a default changes nothing.
    return a.seed == b.seed && a.window == b.window && a.save == b.save && a.render == b.render &&
           a.size == b.size && a.scale == b.scale && a.root == b.root && a.windowId == b.windowId &&
           a.loop == b.loop && a.interval == b.interval && a.screen == b.screen && a.square == b.square;
}

TEST(OptionTable, EveryEntryIsCompleteAndItsNamesAreUnique)
{
    std::set<std::string> names;
    size_t count = 0;
    for (const cli::OptionEntry& o : cli::OptionTable()) {
        SCOPED_TRACE(o.name);
        // Names are longer than one character, while each alias is exactly one character.
        EXPECT_GT(o.name.size(), 1u);
        for (const std::string& alias : o.aliases)
            EXPECT_EQ(alias.size(), 1u);
        names.insert(o.name);
        names.insert(o.aliases.begin(), o.aliases.end());
        // Every name and alias is counted, so a set smaller than the count means some name or
        // alias appears twice across entries.
        count += 1 + o.aliases.size();
        EXPECT_TRUE(o.description.ends_with('.'));
        // Exactly one of: answers with a text, or stores what it reads.
        EXPECT_NE(o.answer == nullptr, o.read == nullptr);
        // An entry takes a value exactly when it has a metavar; such an entry must also have a
        // kind other than None and an expects text for its complaint.
        const bool takesValue = !o.metavar.empty();
        EXPECT_EQ(takesValue, o.kind != cli::ValueKind::None);
        EXPECT_EQ(takesValue, !o.expects.empty());
        // Bounds come in pairs: a minimum without a maximum, or the reverse, fails.
        EXPECT_EQ(o.minimum.empty(), o.maximum.empty());
        // A file's value names its format's files.
        EXPECT_EQ(o.kind == cli::ValueKind::File, o.format != nullptr);
        if (o.format) {
            EXPECT_TRUE(o.metavar.ends_with(o.format->extension)) << o.metavar;
        }
    }
    EXPECT_EQ(names.size(), count);
}

// The bounds and defaults the help states are the ones the readers apply:
// each bound is read, and reading the default changes nothing.
TEST(OptionTable, StatedBoundsAndDefaultsAreTheReadersOwn)
{
    for (const cli::OptionEntry& o : cli::OptionTable()) {
        SCOPED_TRACE(o.name);
        // Entries that answer with a text have no reader, so there is nothing to check against
        // here.
        if (!o.read)
            continue;
        for (const std::string& bound : {o.minimum, o.maximum}) {
            if (bound.empty())
                continue;
            Options options;
            // Each stated bound must be accepted by the entry's own reader into fresh Options and
            // must appear in its expects text, so the complaint quotes the range the reader really
            // applies.
            EXPECT_TRUE(o.read(bound, options)) << bound;
            EXPECT_TRUE(Contains(o.expects, bound));
        }
        if (!o.defaultValue.empty()) {
            Options options;
            EXPECT_TRUE(o.read(o.defaultValue, options));
            // Reading the default into fresh Options must leave them equal to default-constructed
            // ones, and the description must state that default.
            EXPECT_TRUE(Same(options, Options{}));
            EXPECT_TRUE(Contains(o.description, o.defaultValue));
        }
    }
}

TEST(OptionTable, HelpListsEveryOptionWithItsValueForm)
{
    const std::string help = cli::HelpText();
    for (const cli::OptionEntry& o : cli::OptionTable()) {
        SCOPED_TRACE(o.name);
        // The synopsis is --NAME, followed by " <METAVAR>" for an option that takes a value, and
        // it must appear verbatim in the help.
        std::string synopsis = "--" + o.name;
        if (!o.metavar.empty())
            synopsis += " <" + o.metavar + ">";
        ASSERT_TRUE(Contains(help, synopsis));
        // The first words of the description follow on the same line.
        const std::string start = FirstWords(o.description, 3);
        const size_t line = help.find(synopsis);
        // The description's first three words must come after the synopsis and before that line
        // ends. If they are missing, find returns npos, which is never less than the newline
        // position, so the check fails.
        EXPECT_LT(help.find(start, line), help.find('\n', line));
    }
    // Every help line is at most 79 characters, so it fits an 80-column terminal.
    for (const std::string& line : Lines(help))
        EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
