#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <QCommandLineParser>
#include <QRegularExpression>

#include "filename.h"
#include "grid.h"
#include "picture.h"
#include "version.h"

namespace cli {

namespace {

const QString Program = QStringLiteral("quorvane");

// Help lines are wrapped to this many columns.
constexpr int HelpColumns = 79;

Exit Usage(const QString& text)
{
    return Complaint(text, ExitUsage);
}

// A value as a complaint quotes it, on one line whatever it holds.
QString Quoted(const QString& value)
{
    return QLatin1Char('\'') + Printable(value) + QLatin1Char('\'');
}

QString Dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString SizeText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Only plain decimal digits: no sign, no spaces, no other base. The
// whole value must match: "$" would also match before a final newline.
const QRegularExpression Digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
const QRegularExpression SizeForm(QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+)[xX]([0-9]+)")));

std::optional<uint64_t> ReadSeed(const QString& text)
{
    if (!Digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    return ok ? std::optional<uint64_t>(value) : std::nullopt;
}

std::optional<int> ReadBounded(const QString& text, int low, int high)
{
    if (!Digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<QSize> ReadSize(const QString& text)
{
    const QRegularExpressionMatch m = SizeForm.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto w = ReadBounded(m.captured(1), MinClient.width(), MaxClient.width());
    const auto h = ReadBounded(m.captured(2), MinClient.height(), MaxClient.height());
    if (!w || !h)
        return std::nullopt;
    return QSize(*w, *h);
}

bool IsPng(const QString& path)
{
    return path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) && path.size() > 4;
}

// An option whose value is a whole number from Low to High, stored in
// Field. Its description may state the default, the lowest and the highest
// value as %1, %2 and %3.
template <int Options::*Field, int Low, int High>
OptionEntry WholeNumber(const QString& name, const QString& metavar, std::optional<int> defaultValue,
                       const QString& description)
{
    OptionEntry o;
    o.name = name;
    o.metavar = metavar;
    o.kind = ValueKind::Number;
    o.minimum = QString::number(Low);
    o.maximum = QString::number(High);
    if (defaultValue)
        o.defaultValue = QString::number(*defaultValue);
    o.description = QString(description).replace(QStringLiteral("%1"), o.defaultValue)
                        .replace(QStringLiteral("%2"), o.minimum)
                        .replace(QStringLiteral("%3"), o.maximum);
    o.expects = QStringLiteral("a whole number from %1 to %2").arg(o.minimum, o.maximum);
    o.read = [](const QString& value, Options& options) {
        const auto read = ReadBounded(value, Low, High);
        if (read)
            options.*Field = *read;
        return read.has_value();
    };
    return o;
}

QString VersionText()
{
    return Program + QLatin1Char(' ') + QLatin1String(Version);
}

// The table proper. Texts that state a bound or a default take it from
// the entry's own fields, which come from the named constants.
std::vector<OptionEntry> MakeTable()
{
    const QString sizeExpects = QStringLiteral("WIDTHxHEIGHT from %1 to %2, e.g. %3");
    const QString pngExpects = QStringLiteral("a file name ending in .png");

    std::vector<OptionEntry> table;

    OptionEntry help;
    help.name = QStringLiteral("help");
    help.aliases = {QStringLiteral("h")};
    help.description = QStringLiteral("Shows the options and exits.");
    help.answer = HelpText;
    table.push_back(help);

    OptionEntry version;
    version.name = QStringLiteral("version");
    version.aliases = {QStringLiteral("v")};
    version.description = QStringLiteral("Shows the version and exits.");
    version.answer = VersionText;
    table.push_back(version);

    OptionEntry seed;
    seed.name = QStringLiteral("seed");
    seed.metavar = QStringLiteral("N");
    seed.kind = ValueKind::Number;
    seed.minimum = QString::number(std::numeric_limits<uint64_t>::min());
    seed.maximum = QString::number(std::numeric_limits<uint64_t>::max());
    seed.description = QStringLiteral("Seeds the maze and the mice, so that the same N gives the same picture; "
                                      "without it the clock seeds them.");
    seed.expects = QStringLiteral("an unsigned 64-bit decimal number, %1 to %2").arg(seed.minimum, seed.maximum);
    seed.read = [](const QString& value, Options& options) {
        options.seed = ReadSeed(value);
        return options.seed.has_value();
    };
    seed.details = QStringLiteral("The same seed and client size give the same maze, the same mice and so the "
                                  "same finished picture, in a window or with --render.");
    table.push_back(seed);

    OptionEntry window;
    window.name = QStringLiteral("window");
    window.metavar = QStringLiteral("WxH");
    window.kind = ValueKind::Size;
    window.minimum = SizeText(MinClient);
    window.maximum = SizeText(MaxClient);
    window.description = QStringLiteral("Opens an ordinary framed window with a client area of W x H pixels "
                                        "instead of the maximised one, at most %1.")
                             .arg(window.maximum);
    window.expects = sizeExpects.arg(window.minimum, window.maximum, QStringLiteral("1280x720"));
    window.read = [](const QString& value, Options& options) {
        options.window = ReadSize(value);
        return options.window.has_value();
    };
    window.details = QStringLiteral("The maze is sized for the client area: one grid square for every %1 pixels "
                                    "of its width and height, in odd counts, less an edge on each side. Only a "
                                    "client too small for the maze and its mice gets a larger grid, of which the "
                                    "view shows part.")
                         .arg(maze::SizingBlock);
    table.push_back(window);

    OptionEntry save;
    save.name = QStringLiteral("save");
    save.metavar = QStringLiteral("FILE.png");
    save.kind = ValueKind::PngFile;
    save.description = QStringLiteral("Writes the finished picture to FILE.png when the run ends.");
    save.expects = pngExpects;
    save.read = [](const QString& value, Options& options) {
        options.save = value;
        return IsPng(value);
    };
    save.details = QStringLiteral("The picture is written when the last passage square is marked, and the window "
                                  "stays open. It shows the whole grid, drawn from the maze rather than grabbed "
                                  "from the screen, so panning and zooming do not change it. It goes to a temporary "
                                  "file beside FILE.png that is renamed into place when complete: a failed write "
                                  "never leaves a partial file. A picture that cannot be written is reported on "
                                  "standard error at once, and the program exits with status %1 when the window "
                                  "is closed.")
                       .arg(ExitFailure);
    table.push_back(save);

    OptionEntry render;
    render.name = QStringLiteral("render");
    render.metavar = QStringLiteral("FILE.png");
    render.kind = ValueKind::PngFile;
    render.description = QStringLiteral("Runs without a window, and without a display, and writes the finished "
                                        "picture to FILE.png.");
    render.expects = pngExpects;
    render.read = [](const QString& value, Options& options) {
        options.render = value;
        return IsPng(value);
    };
    render.details = QStringLiteral("Carves the maze a window of --size would get, runs the mice to the end at "
                                    "full speed, writes the picture and exits. With the same --seed it writes the "
                                    "same bytes as --save from a window of that client size. It cannot be combined "
                                    "with --window or --save.");
    table.push_back(render);

    OptionEntry size;
    size.name = QStringLiteral("size");
    size.metavar = QStringLiteral("WxH");
    size.kind = ValueKind::Size;
    size.minimum = window.minimum;
    size.maximum = window.maximum;
    size.defaultValue = SizeText(DefaultRenderSize);
    size.description = QStringLiteral("Client size the --render run carves its maze for, as a window of that "
                                      "size would (default %1).")
                           .arg(size.defaultValue);
    size.expects = sizeExpects.arg(size.minimum, size.maximum, size.defaultValue);
    size.read = [](const QString& value, Options& options) {
        const auto read = ReadSize(value);
        options.size = read.value_or(DefaultRenderSize);
        return read.has_value();
    };
    size.details = QStringLiteral("Applies only to --render.");
    table.push_back(size);

    // Which monitors there are is known only once the display is open, so
    // the name is checked against them then, before any window opens.
    OptionEntry screen;
    screen.name = QStringLiteral("screen");
    screen.metavar = QStringLiteral("NAME");
    screen.kind = ValueKind::ScreenName;
    screen.description = QStringLiteral("Opens the window on the monitor with this output name, as xrandr "
                                        "--listmonitors shows it (e.g. DP-1), instead of the one under the "
                                        "pointer.");
    screen.expects = QStringLiteral("a monitor's output name, as xrandr --listmonitors shows it");
    screen.read = [](const QString& value, Options& options) {
        options.screen = value;
        return !value.isEmpty();
    };
    table.push_back(screen);

    table.push_back(WholeNumber<&Options::scale, MinScale, MaxScale>(
        QStringLiteral("scale"), QStringLiteral("K"), DefaultScale,
        QStringLiteral("Pixels per grid square in the saved picture (default %1, %2 to %3).")));
    table.back().details = QStringLiteral("Applies only to --save or --render. A picture has at most %1 pixels a "
                                          "side; a scale that would make it larger is refused before the run "
                                          "where the client size is known.")
                               .arg(PictureMaxSide);

    OptionEntry root;
    root.name = QStringLiteral("root");
    root.description = QStringLiteral("Draws into the window XSCREENSAVER_WINDOW names, as xscreensaver runs "
                                      "its hacks, or else into the screen's root window; without a title, "
                                      "taking no input, and looping (see --loop).");
    root.read = [](const QString&, Options& options) {
        options.root = true;
        return true;
    };
    root.details = QStringLiteral("The picture fills the window at the size the X server gives it and follows "
                                  "its size changes; the program ends at once, with status 0, when the window is "
                                  "destroyed. Without XSCREENSAVER_WINDOW the root window is covered by a window "
                                  "of the program's own, below all others. Drawing into another window needs "
                                  "X11: under Wayland, or with QT_QPA_PLATFORM naming another platform, and for "
                                  "an id that names no window, the program exits with status %1 at once. "
                                  "It cannot be combined with --window-id, --window, --screen or --render.")
                       .arg(ExitUsage);
    table.push_back(root);

    OptionEntry windowId;
    windowId.name = QStringLiteral("window-id");
    windowId.metavar = QStringLiteral("ID");
    windowId.kind = ValueKind::WindowId;
    windowId.description = QStringLiteral("Draws into the X11 window ID of another program, as --root does.");
    windowId.expects = QStringLiteral("an X11 window id, decimal or 0x hexadecimal, e.g. 0x1e00007");
    windowId.read = [](const QString& value, Options& options) {
        options.windowId = ParseWindowId(value);
        return options.windowId.has_value();
    };
    table.push_back(windowId);

    OptionEntry loop;
    loop.name = QStringLiteral("loop");
    loop.metavar = QStringLiteral("SECONDS");
    loop.kind = ValueKind::Number;
    loop.minimum = QString::number(MinLoop);
    loop.maximum = QString::number(MaxLoop);
    loop.description = QStringLiteral("After each finished run, keeps the picture SECONDS seconds (%1 to %2), "
                                      "then carves a new maze and runs again, for ever; the default with "
                                      "--root or --window-id is %3, in a window of its own the picture "
                                      "stays. --save writes the first finished picture only.")
                           .arg(loop.minimum, loop.maximum)
                           .arg(HostedLoop);
    loop.expects = QStringLiteral("a whole number of seconds from %1 to %2").arg(loop.minimum, loop.maximum);
    loop.read = [](const QString& value, Options& options) {
        options.loop = ReadBounded(value, MinLoop, MaxLoop);
        return options.loop.has_value();
    };
    loop.details = QStringLiteral("Each new maze is carved for the window's size at that moment and shown with "
                                  "the intro. With --seed the whole series of mazes is the same from one run of "
                                  "the program to the next. Not with --render.");
    table.push_back(loop);

    table.push_back(WholeNumber<&Options::interval, MinInterval, MaxInterval>(
        QStringLiteral("interval"), QStringLiteral("MS"), DefaultInterval,
        QStringLiteral("Milliseconds between two steps of the mice (default %1, %2 to %3).")));
    table.back().details = QStringLiteral("Not with --render, which runs the mice at full speed.");

    return table;
}

QString Expects(const OptionEntry& option, const QString& got)
{
    return Dashed(option.name) + QStringLiteral(" expects ") + option.expects + QStringLiteral(" (got ") +
           Quoted(got) + QLatin1Char(')');
}

// The names an option is known by, as the help text lists them and the
// toolkit's parser takes them.
QStringList Names(const OptionEntry& option)
{
    return option.aliases + QStringList{option.name};
}

QString Synopsis(const OptionEntry& option)
{
    QStringList dashed;
    for (const QString& name : Names(option))
        dashed << Dashed(name);
    QString text = dashed.join(QStringLiteral(", "));
    if (!option.metavar.isEmpty())
        text += QStringLiteral(" <") + option.metavar + QLatin1Char('>');
    return text;
}

// Breaks `text` into lines of at most `width` characters at spaces; a
// word longer than the width stands on a line of its own.
QStringList Wrapped(const QString& text, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

}  // namespace

std::optional<uint32_t> ParseWindowId(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(0[xX][0-9a-fA-F]+|[0-9]+)$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const bool hex = text.size() > 1 && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'));
    bool ok = false;
    const qulonglong value = hex ? text.mid(2).toULongLong(&ok, 16) : text.toULongLong(&ok, 10);
    if (!ok || value == 0 || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

const std::vector<OptionEntry>& OptionTable()
{
    static const std::vector<OptionEntry> table = MakeTable();
    return table;
}

// The options' synopses in one column, their descriptions wrapped in a
// second one that starts two spaces after the longest synopsis.
QString HelpText()
{
    QString text = QStringLiteral("Usage: ") + Program + QStringLiteral(" [options]\n");
    text += QStringLiteral("Carves a random maze the size of the screen and lets ten mice paint it, each "
                           "keeping a paw on the left-hand wall. Without options it opens a maximised "
                           "window and reads and writes nothing.\n\nOptions:\n");
    qsizetype column = 0;
    for (const OptionEntry& option : OptionTable())
        column = std::max(column, Synopsis(option).size());
    const QString indent(2 + column + 2, QLatin1Char(' '));
    for (const OptionEntry& option : OptionTable()) {
        const QStringList lines = Wrapped(option.description, HelpColumns - static_cast<int>(indent.size()));
        text += QStringLiteral("  ") + Synopsis(option).leftJustified(column + 2) + lines.value(0) +
                QLatin1Char('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            text += indent + lines[i] + QLatin1Char('\n');
    }
    return text;
}

std::optional<Exit> CheckPictureFits(QSize client, int scale, const QString& what)
{
    maze::Grid grid;
    maze::Layout(grid, maze::SizeFor(client.width(), client.height()));
    if (PictureSize(grid, scale))
        return std::nullopt;
    return Usage(QStringLiteral("--scale %1 is too large for a %2x%3 %4: its picture would be over %5 pixels a side")
                     .arg(scale)
                     .arg(client.width())
                     .arg(client.height())
                     .arg(what)
                     .arg(PictureMaxSide));
}

Exit Complaint(const QString& text, int status)
{
    return {Program + QStringLiteral(": ") + text, status};
}

QStringList ArgumentList(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << DecodeArgument(argv[i]);
    return list;
}

int Print(const Exit& exit)
{
    QByteArray text = exit.text.toLocal8Bit();
    if (!text.endsWith('\n'))
        text += '\n';
    if (exit.status != 0) {
        std::fputs(text.constData(), stderr);
        return exit.status;
    }
    // Output that cannot be written is an error, as it is for the standard
    // tools: a full disk, a closed descriptor.
    errno = 0;
    if (std::fputs(text.constData(), stdout) < 0 || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", Program.toLocal8Bit().constData(),
                     std::strerror(error));
        return ExitFailure;
    }
    return 0;
}

// The parser runs in the toolkit's usual way (-name or --name, "--name
// value" or "--name=value"), then help and version answer, then every
// value is read by its option's reader and the options are checked
// against each other; the first fault found is the one reported.
std::variant<Options, Exit> ParseOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionEntry& o : OptionTable())
        parser.addOption(QCommandLineOption(Names(o), o.description, o.metavar));

    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return Usage(QStringLiteral("unknown option ") + Quoted(Dashed(unknown.front())) +
                         QStringLiteral("; see ") + Program + QStringLiteral(" --help"));
        // The only other fault the parser finds in an option that takes a
        // value is the missing value after the last argument.
        for (const OptionEntry& o : OptionTable()) {
            if (o.metavar.isEmpty())
                continue;
            for (const QString& name : Names(o))
                if (arguments.back() == Dashed(name) || arguments.back() == QLatin1Char('-') + name)
                    return Usage(Dashed(o.name) + QStringLiteral(" expects ") + o.expects);
        }
        return Usage(Printable(parser.errorText()));
    }
    for (const OptionEntry& o : OptionTable())
        if (o.answer && parser.isSet(o.name))
            return Exit{o.answer(), 0};

    Options options;
    for (const OptionEntry& o : OptionTable()) {
        if (!o.read || !parser.isSet(o.name))
            continue;
        if (o.metavar.isEmpty()) {
            o.read(QString(), options);
            continue;
        }
        const QStringList values = parser.values(o.name);
        if (values.size() > 1)
            return Usage(Dashed(o.name) + QStringLiteral(" given more than once"));
        if (!o.read(values.front(), options))
            return Usage(Expects(o, values.front()));
    }

    // A value checked first explains a stray argument that follows an
    // option whose value is missing.
    if (!parser.positionalArguments().isEmpty())
        return Usage(QStringLiteral("unexpected argument ") + Quoted(parser.positionalArguments().front()) +
                     QStringLiteral("; see ") + Program + QStringLiteral(" --help"));

    const bool rendering = !options.render.isEmpty();
    if (rendering && options.window)
        return Usage(QStringLiteral("--window cannot be combined with --render, which opens no window; "
                                    "give its size with --size"));
    if (rendering && !options.screen.isEmpty())
        return Usage(QStringLiteral("--screen cannot be combined with --render, which opens no window"));
    if (rendering && !options.save.isEmpty())
        return Usage(QStringLiteral("--save cannot be combined with --render, which writes its own picture"));
    if (!rendering && parser.isSet(QStringLiteral("size")))
        return Usage(QStringLiteral("--size applies only to --render; a window's size is given with --window"));
    if (options.root && options.windowId)
        return Usage(QStringLiteral("--root and --window-id each name the window to draw into; give one"));
    if (options.Hosted() && (rendering || options.window))
        return Usage((options.root ? QStringLiteral("--root") : QStringLiteral("--window-id")) +
                     QStringLiteral(" cannot be combined with ") +
                     (rendering ? QStringLiteral("--render") : QStringLiteral("--window")) +
                     QStringLiteral(": the picture goes into the other program's window"));
    if (options.Hosted() && !options.screen.isEmpty())
        return Usage((options.root ? QStringLiteral("--root") : QStringLiteral("--window-id")) +
                     QStringLiteral(" cannot be combined with --screen: the other program's window is where it is"));
    for (const char* windowOnly : {"loop", "interval"})
        if (rendering && parser.isSet(QLatin1String(windowOnly)))
            return Usage(Dashed(QLatin1String(windowOnly)) +
                         QStringLiteral(" applies only to a window; --render runs once at full speed"));
    if (!rendering && options.save.isEmpty() && parser.isSet(QStringLiteral("scale")))
        return Usage(QStringLiteral("--scale applies only to --save or --render"));

    // Where the client size is known now, a picture too large to make is
    // refused here; a maximised window's once its screen is known, still
    // before the window opens.
    const std::optional<QSize> client = rendering ? std::optional<QSize>(options.size) : options.window;
    if (client && (rendering || !options.save.isEmpty()))
        if (const auto tooLarge = CheckPictureFits(*client, options.scale, QStringLiteral("run")))
            return *tooLarge;
    return options;
}

}  // namespace cli
