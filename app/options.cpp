#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QCommandLineParser>
#include <QRegularExpression>

#include "filename.h"
#include "grid.h"
#include "picture.h"

namespace cli {

namespace {

const QString Program = QStringLiteral("quorvane");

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

// Every value-taking option with the form its value must have, as the
// complaint about a missing or unusable value states it.
struct ValueOption {
    const char* name;
    const char* valueName;
    const char* description;
    const char* expects;
};

const ValueOption Seed{"seed", "N",
                       "Seeds the maze and the mice, so that the same N gives the same picture; "
                       "without it the clock seeds them.",
                       "an unsigned 64-bit decimal number, 0 to 18446744073709551615"};
const ValueOption Window{"window", "WxH",
                         "Opens an ordinary framed window with a client area of W x H pixels "
                         "instead of the maximised one, at most 7680x4320.",
                         "WIDTHxHEIGHT from 1x1 to 7680x4320, e.g. 1280x720"};
const ValueOption Save{"save", "FILE.png", "Writes the finished picture to FILE.png when the run ends.",
                       "a file name ending in .png"};
const ValueOption Render{"render", "FILE.png",
                         "Runs without a window, and without a display, and writes the finished "
                         "picture to FILE.png.",
                         "a file name ending in .png"};
const ValueOption Size{"size", "WxH",
                       "Client size the --render run carves its maze for, as a window of that "
                       "size would (default 1920x1080).",
                       "WIDTHxHEIGHT from 1x1 to 7680x4320, e.g. 1920x1080"};
const ValueOption Scale{"scale", "K", "Pixels per grid square in the saved picture (default 4, 1 to 64).",
                        "a whole number from 1 to 64"};

const ValueOption* const ValueOptions[] = {&Seed, &Window, &Save, &Render, &Size, &Scale};

QString Expects(const ValueOption& option, const QString& got)
{
    return Dashed(QLatin1String(option.name)) + QStringLiteral(" expects ") + QLatin1String(option.expects) +
           QStringLiteral(" (got ") + Quoted(got) + QLatin1Char(')');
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

QString HelpText(const QCommandLineParser& parser)
{
    // The parser names the program after the running application, which
    // does not exist yet; the rest of its text is used as it is.
    QString text = parser.helpText();
    text.remove(0, text.indexOf(QLatin1Char('\n')) + 1);
    return QStringLiteral("Usage: ") + Program + QStringLiteral(" [options]\n") + text;
}

}  // namespace

std::optional<Exit> CheckPictureFits(QSize client, int scale, const QString& what)
{
    maze::Grid grid;
    maze::Layout(grid, maze::SizeFor(client.width(), client.height()));
    if (view::PictureSize(grid, scale))
        return std::nullopt;
    return Usage(QStringLiteral("--scale %1 is too large for a %2x%3 %4: its picture would be over %5 pixels a side")
                     .arg(scale)
                     .arg(client.width())
                     .arg(client.height())
                     .arg(what)
                     .arg(view::PictureMaxSide));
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
// value" or "--name=value"), then every value is checked against
// its form and the options against each other; the first fault found is
// the one reported.
std::variant<Options, Exit> ParseOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Carves a random maze the size of the screen and lets ten mice paint it, each "
                       "keeping a paw on the left-hand wall. Without options it opens a maximised "
                       "window and reads and writes nothing."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and exits."));
    parser.addOption(help);
    parser.addOption(version);
    for (const ValueOption* o : ValueOptions)
        parser.addOption(QCommandLineOption(QLatin1String(o->name), QLatin1String(o->description),
                                            QLatin1String(o->valueName)));

    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return Usage(QStringLiteral("unknown option ") + Quoted(Dashed(unknown.front())) +
                         QStringLiteral("; see ") + Program + QStringLiteral(" --help"));
        // The only other fault the parser finds in an option that takes a
        // value is the missing value after the last argument.
        for (const ValueOption* o : ValueOptions)
            if (arguments.back() == Dashed(QLatin1String(o->name)) ||
                arguments.back() == QLatin1Char('-') + QLatin1String(o->name))
                return Usage(Dashed(QLatin1String(o->name)) + QStringLiteral(" expects ") +
                             QLatin1String(o->expects));
        return Usage(Printable(parser.errorText()));
    }
    if (parser.isSet(help))
        return Exit{HelpText(parser), 0};
    if (parser.isSet(version))
        return Exit{Program + QLatin1Char(' ') + QStringLiteral(QUORVANE_VERSION), 0};

    Options options;
    for (const ValueOption* o : ValueOptions) {
        const QString name = QLatin1String(o->name);
        const QStringList values = parser.values(name);
        if (values.isEmpty())
            continue;
        if (values.size() > 1)
            return Usage(Dashed(name) + QStringLiteral(" given more than once"));
        const QString& value = values.front();
        bool good = true;
        if (o == &Seed) {
            options.seed = ReadSeed(value);
            good = options.seed.has_value();
        } else if (o == &Window) {
            options.window = ReadSize(value);
            good = options.window.has_value();
        } else if (o == &Size) {
            const auto size = ReadSize(value);
            good = size.has_value();
            options.size = size.value_or(DefaultRenderSize);
        } else if (o == &Scale) {
            const auto scale = ReadBounded(value, MinScale, MaxScale);
            good = scale.has_value();
            options.scale = scale.value_or(DefaultScale);
        } else {
            good = IsPng(value);
            (o == &Save ? options.save : options.render) = value;
        }
        if (!good)
            return Usage(Expects(*o, value));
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
    if (rendering && !options.save.isEmpty())
        return Usage(QStringLiteral("--save cannot be combined with --render, which writes its own picture"));
    if (!rendering && parser.isSet(QLatin1String(Size.name)))
        return Usage(QStringLiteral("--size applies only to --render; a window's size is given with --window"));
    if (!rendering && options.save.isEmpty() && parser.isSet(QLatin1String(Scale.name)))
        return Usage(QStringLiteral("--scale applies only to --save or --render"));

    // Where the client size is known now, a picture too large to make is
    // refused before any run; a maximised window's is checked when it ends.
    const std::optional<QSize> client = rendering ? std::optional<QSize>(options.size) : options.window;
    if (client && (rendering || !options.save.isEmpty()))
        if (const auto tooLarge = CheckPictureFits(*client, options.scale, QStringLiteral("run")))
            return *tooLarge;
    return options;
}

}  // namespace cli
