#include <algorithm>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <QFile>
#include <QSize>
#include <QStringList>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "options.h"
#include "version.h"

namespace {

using cli::Exit;
using cli::Options;

std::variant<Options, Exit> Parse(const QStringList& args)
{
    return cli::ParseOptions(QStringList{QStringLiteral("/usr/bin/quorvane")} + args);
}

QString Describe(const QStringList& args)
{
    return args.isEmpty() ? QStringLiteral("(no arguments)") : args.join(QLatin1Char(' '));
}

TEST(ParseOptions, NoArgumentsAskForTheMaximisedWindowAndNoFiles)
{
    const auto parsed = Parse({});
    const Options* o = std::get_if<Options>(&parsed);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->seed);
    EXPECT_FALSE(o->window);
    EXPECT_TRUE(o->save.isEmpty());
    EXPECT_TRUE(o->render.isEmpty());
    EXPECT_EQ(o->size, QSize(1920, 1080));
    EXPECT_EQ(o->scale, 4);
}

struct Good {
    QStringList args;
    std::optional<uint64_t> seed;
    std::optional<QSize> window;
    QString save;
    QString render;
    QSize size;
    int scale;
};

TEST(ParseOptions, AcceptsEveryOptionInItsForms)
{
    const QSize fhd(1920, 1080);
    const std::vector<Good> cases = {
        {{"--seed", "0"}, 0, {}, {}, {}, fhd, 4},
        {{"--seed", "18446744073709551615"}, UINT64_MAX, {}, {}, {}, fhd, 4},
        {{"--seed=42"}, 42, {}, {}, {}, fhd, 4},
        {{"-seed", "42"}, 42, {}, {}, {}, fhd, 4},
        {{"--seed", "007"}, 7, {}, {}, {}, fhd, 4},
        {{"--window", "1280x720"}, {}, QSize(1280, 720), {}, {}, fhd, 4},
        {{"--window", "1x1"}, {}, QSize(1, 1), {}, {}, fhd, 4},
        {{"--window", "7680x4320"}, {}, QSize(7680, 4320), {}, {}, fhd, 4},
        {{"--window", "640X480"}, {}, QSize(640, 480), {}, {}, fhd, 4},
        {{"--save", "out.png"}, {}, {}, "out.png", {}, fhd, 4},
        {{"--save", "/tmp/OUT.PNG", "--scale", "1"}, {}, {}, "/tmp/OUT.PNG", {}, fhd, 1},
        {{"--window", "200x160", "--seed", "5", "--save", "a.png", "--scale", "64"},
         5, QSize(200, 160), "a.png", {}, fhd, 64},
        {{"--render", "r.png"}, {}, {}, {}, "r.png", fhd, 4},
        {{"--render", "r.png", "--size", "200x160", "--seed", "9", "--scale", "2"},
         9, {}, {}, "r.png", QSize(200, 160), 2},
        // The largest client size at the largest scale whose picture fits.
        {{"--render", "r.png", "--size", "7680x4320", "--scale", "25"}, {}, {}, {}, "r.png", QSize(7680, 4320), 25},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(Describe(c.args).toStdString());
        const auto parsed = Parse(c.args);
        const Options* o = std::get_if<Options>(&parsed);
        ASSERT_NE(o, nullptr) << std::get<Exit>(parsed).text.toStdString();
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
    for (const char* name : {"DP-1", "HDMI-A-1", "DUMMY1", "eDP-1 ", "Virtual-1"}) {
        SCOPED_TRACE(name);
        for (const QStringList& args : {QStringList{QStringLiteral("--screen"), QLatin1String(name)},
                                        QStringList{QStringLiteral("--screen=") + QLatin1String(name),
                                                    QStringLiteral("--window"), QStringLiteral("640x480")}}) {
            const auto parsed = Parse(args);
            const Options* o = std::get_if<Options>(&parsed);
            ASSERT_NE(o, nullptr) << std::get<Exit>(parsed).text.toStdString();
            EXPECT_EQ(o->screen, QLatin1String(name));
        }
    }
    const auto parsed = Parse({QStringLiteral("--seed"), QStringLiteral("1")});
    EXPECT_TRUE(std::get<Options>(parsed).screen.isEmpty());
}

struct Bad {
    QStringList args;
    const char* says;   // part of the complaint: the option and what it expects
};

TEST(ParseOptions, RefusesBadInputWithOneLineNamingTheOption)
{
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
        {{"--root", "--window-id", "5"}, "--root and --window-id each name the window to draw into; give one"},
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
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(Describe(c.args).toStdString());
        const auto parsed = Parse(c.args);
        const Exit* e = std::get_if<Exit>(&parsed);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->status, cli::ExitUsage);
        EXPECT_TRUE(e->text.startsWith(QStringLiteral("quorvane: "))) << e->text.toStdString();
        EXPECT_TRUE(e->text.contains(QLatin1String(c.says))) << e->text.toStdString();
        EXPECT_FALSE(e->text.contains(QLatin1Char('\n'))) << e->text.toStdString();
    }
}

TEST(WindowId, DecimalOrHexNonZeroAndThirtyTwoBits)
{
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
        {"abc", std::nullopt}, {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cli::ParseWindowId(QString::fromLatin1(c.text)), c.id);
    }
}

// Which window the picture goes into, and how the runs follow each other.
TEST(ParseOptions, HostingLoopAndInterval)
{
    const struct {
        QStringList args;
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
        {{"--loop", "0"}, false, {}, 0, 10},
        {{"--loop", "3600", "--interval", "1"}, false, {}, 3600, 1},
        {{"--root", "--loop", "30", "--interval", "1000", "--seed", "3", "--save", "a.png"}, true, {}, 30, 1000},
        {{"--window", "640x480", "--loop", "2"}, false, {}, 2, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.args).toStdString());
        const auto parsed = Parse(c.args);
        const Options* o = std::get_if<Options>(&parsed);
        ASSERT_NE(o, nullptr) << std::get<Exit>(parsed).text.toStdString();
        EXPECT_EQ(o->root, c.root);
        EXPECT_EQ(o->windowId, c.windowId);
        EXPECT_EQ(o->Hosted(), c.root || c.windowId);
        EXPECT_EQ(o->loop, c.loop);
        EXPECT_EQ(o->interval, c.interval);
    }
}

TEST(ParseOptions, HelpAndVersionPrintAndSucceed)
{
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        const auto parsed = Parse({QLatin1String(flag)});
        const Exit* e = std::get_if<Exit>(&parsed);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->status, 0);
        EXPECT_TRUE(e->text.startsWith(QStringLiteral("Usage: quorvane [options]\n"))) << e->text.toStdString();
        for (const char* option : {"--seed", "--window", "--save", "--render", "--size", "--scale", "--version",
                                   "--root", "--window-id", "--loop", "--interval", "--screen"})
            EXPECT_TRUE(e->text.contains(QLatin1String(option))) << option;
    }
    for (const char* flag : {"--version", "-v"}) {
        SCOPED_TRACE(flag);
        const auto parsed = Parse({QLatin1String(flag)});
        const Exit* e = std::get_if<Exit>(&parsed);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->status, 0);
        EXPECT_EQ(e->text, QStringLiteral("quorvane ") + QLatin1String(cli::Version));
    }
}

// Whether two option sets ask for the same run.
bool Same(const Options& a, const Options& b)
{
    return a.seed == b.seed && a.window == b.window && a.save == b.save && a.render == b.render &&
           a.size == b.size && a.scale == b.scale && a.root == b.root && a.windowId == b.windowId &&
           a.loop == b.loop && a.interval == b.interval && a.screen == b.screen;
}

TEST(OptionTable, EveryEntryIsCompleteAndItsNamesAreUnique)
{
    QStringList names;
    for (const cli::OptionEntry& o : cli::OptionTable()) {
        SCOPED_TRACE(o.name.toStdString());
        EXPECT_GT(o.name.size(), 1);
        for (const QString& alias : o.aliases)
            EXPECT_EQ(alias.size(), 1);
        names << o.name << o.aliases;
        EXPECT_TRUE(o.description.endsWith(QLatin1Char('.')));
        // Exactly one of: answers with a text, or stores what it reads.
        EXPECT_NE(o.answer == nullptr, o.read == nullptr);
        const bool takesValue = !o.metavar.isEmpty();
        EXPECT_EQ(takesValue, o.kind != cli::ValueKind::None);
        EXPECT_EQ(takesValue, !o.expects.isEmpty());
        EXPECT_EQ(o.minimum.isEmpty(), o.maximum.isEmpty());
    }
    names.removeDuplicates();
    size_t count = 0;
    for (const cli::OptionEntry& o : cli::OptionTable())
        count += 1 + static_cast<size_t>(o.aliases.size());
    EXPECT_EQ(static_cast<size_t>(names.size()), count);
}

// The bounds and defaults the help states are the ones the readers apply:
// each bound is read, and reading the default changes nothing.
TEST(OptionTable, StatedBoundsAndDefaultsAreTheReadersOwn)
{
    for (const cli::OptionEntry& o : cli::OptionTable()) {
        SCOPED_TRACE(o.name.toStdString());
        if (!o.read)
            continue;
        for (const QString& bound : {o.minimum, o.maximum}) {
            if (bound.isEmpty())
                continue;
            Options options;
            EXPECT_TRUE(o.read(bound, options)) << bound.toStdString();
            EXPECT_TRUE(o.expects.contains(bound));
        }
        if (!o.defaultValue.isEmpty()) {
            Options options;
            EXPECT_TRUE(o.read(o.defaultValue, options));
            EXPECT_TRUE(Same(options, Options{}));
            EXPECT_TRUE(o.description.contains(o.defaultValue));
        }
    }
}

TEST(OptionTable, HelpListsEveryOptionWithItsValueForm)
{
    const QString help = cli::HelpText();
    for (const cli::OptionEntry& o : cli::OptionTable()) {
        SCOPED_TRACE(o.name.toStdString());
        QString synopsis = QStringLiteral("--") + o.name;
        if (!o.metavar.isEmpty())
            synopsis += QStringLiteral(" <") + o.metavar + QLatin1Char('>');
        ASSERT_TRUE(help.contains(synopsis));
        // The first words of the description follow on the same line.
        const QString start = o.description.section(QLatin1Char(' '), 0, 2);
        const qsizetype line = help.indexOf(synopsis);
        EXPECT_LT(help.indexOf(start, line), help.indexOf(QLatin1Char('\n'), line));
    }
    for (const QString& line : help.split(QLatin1Char('\n')).mid(3))
        EXPECT_LE(line.size(), 79) << line.toStdString();
}

// xscreensaver's settings dialog builds its sliders from the hack's
// description: each one's option, bounds and default must be the table's,
// the default being the one a hosted run takes.
TEST(ScreenSaverConfig, SlidersMatchTheOptionTable)
{
    QFile file(QStringLiteral(QUORVANE_XSCREENSAVER_CONFIG));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList command;
    QStringList sliders;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("screensaver")) {
            EXPECT_EQ(a.value(QLatin1String("name")), QLatin1String("quorvane"));
        } else if (xml.name() == QLatin1String("command")) {
            command << a.value(QLatin1String("arg")).toString();
        } else if (xml.name() == QLatin1String("number")) {
            const QString arg = a.value(QLatin1String("arg")).toString();
            SCOPED_TRACE(arg.toStdString());
            ASSERT_TRUE(arg.startsWith(QLatin1String("--")) && arg.endsWith(QLatin1String(" %")));
            const QString name = arg.mid(2, arg.size() - 4);
            sliders << name;
            const auto& table = cli::OptionTable();
            const auto o = std::find_if(table.begin(), table.end(), [&](const cli::OptionEntry& entry) {
                return entry.name == name;
            });
            ASSERT_NE(o, table.end());
            EXPECT_EQ(a.value(QLatin1String("type")), QLatin1String("slider"));
            EXPECT_EQ(a.value(QLatin1String("low")), o->minimum);
            EXPECT_EQ(a.value(QLatin1String("high")), o->maximum);
            const QString hostedDefault =
                name == QLatin1String("loop") ? QString::number(cli::HostedLoop) : o->defaultValue;
            EXPECT_EQ(a.value(QLatin1String("default")), hostedDefault);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(command, QStringList{QStringLiteral("--root")});
    sliders.sort();
    EXPECT_EQ(sliders, (QStringList{QStringLiteral("interval"), QStringLiteral("loop")}));
}

}  // namespace
