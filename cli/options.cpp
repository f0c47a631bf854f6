/*
 * Turns the command line into Options, or into an Exit that holds the text to print and the status
 * to return. One table of OptionEntry gives each option its names, value placeholder, help texts,
 * the wording of what it expects and the reader that stores its value; the scanner, the help text
 * and the parser all work from it. ParseOptions splits the arguments with ScanArguments, lets help
 * or version answer, runs the reader of each option given, then checks the options against each
 * other and returns the first fault found. Print writes an Exit to standard output or standard
 * error and gives back the status to exit with.
 */
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "filename.h"
#include "grid.h"
#include "picture.h"
#include "version.h"

namespace cli {

namespace {

// Starts every complaint and the usage line, and forms the version text.
const std::string Program = "quorvane";

// Help lines are wrapped to this many columns.
constexpr size_t HelpColumns = 79;

// Every fault in the arguments goes through here, so all of them share the status ExitUsage and
// the program-name prefix.
Exit Usage(const std::string& text)
{
    return Complaint(text, ExitUsage);
}

// A value as a complaint quotes it, on one line whatever it holds.
std::string Quoted(std::string_view value)
{
    // Printable escapes control bytes and invalid UTF-8, so a value holding a newline is shown as
    // 'a\nb' and the complaint stays on one line.
    return "'" + Printable(value) + "'";
}

std::string Dashed(const std::string& name)
{
    // One-letter names take one dash and longer names two: "h" becomes "-h" and "seed" becomes
    // "--seed".
    return (name.size() == 1 ? "-" : "--") + name;
}

std::string Text(uint64_t value)
{
    return std::to_string(value);
}

std::string SizeText(view::Size size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A number in `base` made of nothing but its digits: no sign, no spaces,
// no prefix, nothing after it; nothing when it overflows 64 bits.
std::optional<uint64_t> Unsigned(std::string_view text, int base)
{
    // The digit check refuses empty text and any sign, space or prefix before from_chars runs.
    // from_chars then reports a value past 18446744073709551615 as an error, which becomes
    // nothing.
    const auto digit = base == 16 ? IsHexDigit : IsDigit;
    if (text.empty() || !std::all_of(text.begin(), text.end(), digit))
        return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The end check also refuses a parse that stopped short of the last character.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<int> Bounded(std::string_view text, int low, int high)
{
    // The value is parsed in decimal and compared as uint64_t, so leading zeros are allowed:
    // Bounded("07", 1, 10) gives 7. The cast back to int cannot overflow, because the value is at
    // most `high`.
    const auto value = Unsigned(text, 10);
    if (!value || *value < static_cast<uint64_t>(low) || *value > static_cast<uint64_t>(high))
        return std::nullopt;
    return static_cast<int>(*value);
}

// WIDTHxHEIGHT, either side within the client sizes allowed.
std::optional<view::Size> SizeValue(std::string_view text)
{
    // The first x or X splits the text. "1280x720" gives "1280" and "720". "1280x720x5" leaves
    // "720x5", which fails the digit check, and "x720" leaves an empty width, which Unsigned
    // refuses.
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    const auto w = Bounded(text.substr(0, x), MinClient.width, MaxClient.width);
    const auto h = Bounded(text.substr(x + 1), MinClient.height, MaxClient.height);
    if (!w || !h)
        return std::nullopt;
    return view::Size{*w, *h};
}

// ---- the readers, one for each option that stores a value ----

bool ReadSeed(std::string_view value, Options& options)
{
    // A failed read leaves seed empty, and false makes ParseOptions report what --seed expects.
    options.seed = Unsigned(value, 10);
    return options.seed.has_value();
}

bool ReadWindow(std::string_view value, Options& options)
{
    options.window = SizeValue(value);
    return options.window.has_value();
}

bool ReadSquare(std::string_view value, Options& options)
{
    // The word is tried before any number. An automatic square keeps DefaultSquare as its pixel
    // count, with the flag that the screen decides it later.
    if (value == AutoSquare) {
        options.square = {maze::DefaultSquare, true};
        return true;
    }
    // A value out of range leaves options.square as it was.
    const auto read = Bounded(value, maze::MinSquare, maze::MaxSquare);
    if (read)
        options.square = {*read, false};
    return read.has_value();
}

bool ReadSave(std::string_view value, Options& options)
{
    // The path is stored even when its extension is wrong. The false return then makes
    // ParseOptions complain, and the stored Options are not returned.
    options.save = value;
    return PictureFormat.Names(value);
}

bool ReadRender(std::string_view value, Options& options)
{
    options.render = value;
    return PictureFormat.Names(value);
}

// On failure size falls back to the default, but the false return still ends the parse with a
// complaint.
bool ReadSize(std::string_view value, Options& options)
{
    const auto read = SizeValue(value);
    options.size = read.value_or(DefaultRenderSize);
    return read.has_value();
}

bool ReadScreen(std::string_view value, Options& options)
{
    options.screen = value;
    // Only an empty name is refused here; the real names are known only once the display is open.
    return !value.empty();
}

bool ReadScale(std::string_view value, Options& options)
{
    const auto read = Bounded(value, MinScale, MaxScale);
    if (read)
        options.scale = *read;
    return read.has_value();
}

// Options without a value placeholder are called with an empty value; see ParseOptions.
bool ReadRoot(std::string_view, Options& options)
{
    options.root = true;
    return true;
}

bool ReadWindowId(std::string_view value, Options& options)
{
    options.windowId = ParseWindowId(value);
    return options.windowId.has_value();
}

bool ReadLoop(std::string_view value, Options& options)
{
    // A value out of range leaves loop empty rather than at an earlier value.
    options.loop = Bounded(value, MinLoop, MaxLoop);
    return options.loop.has_value();
}

bool ReadInterval(std::string_view value, Options& options)
{
    const auto read = Bounded(value, MinInterval, MaxInterval);
    if (read)
        options.interval = *read;
    return read.has_value();
}

std::string VersionText()
{
    return Program + " " + Version;
}

std::string WholeNumberFrom(int low, int high)
{
    return "a whole number from " + Text(low) + " to " + Text(high);
}

std::string SizeExpected(const std::string& example)
{
    return "WIDTHxHEIGHT from " + SizeText(MinClient) + " to " + SizeText(MaxClient) + ", e.g. " + example;
}

std::string FileExpected(const FileFormat& format)
{
    return "a file name ending in " + std::string(format.extension);
}

std::string FileMetavar(const FileFormat& format)
{
    return "FILE" + std::string(format.extension);
}

// The table proper. Texts that state a bound or a default are made from
// the named constants the readers apply.
std::vector<OptionEntry> MakeTable()
{
    // The order of the entries is the order of the help text, the order in which readers run, and
    // the order in which help and version are tried. If both are given, help wins.
    return {
        {
            .name = "help",
            .aliases = {"h"},
            .description = "Shows the options and exits.",
            .answer = HelpText,
        },
        {
            .name = "version",
            .aliases = {"v"},
            .description = "Shows the version and exits.",
            .answer = VersionText,
        },
        {
            .name = "seed",
            .metavar = "N",
            .kind = ValueKind::Number,
            .minimum = Text(std::numeric_limits<uint64_t>::min()),
            .maximum = Text(std::numeric_limits<uint64_t>::max()),
            .description = "Seeds the maze and the mice, so that the same N gives the same picture; without it the "
                           "clock seeds them.",
            .details = "The same seed and client size give the same maze, the same mice and so the same finished "
                       "picture, in a window or with --render.",
            .expects = "an unsigned 64-bit decimal number, " + Text(std::numeric_limits<uint64_t>::min()) + " to " +
                       Text(std::numeric_limits<uint64_t>::max()),
            .read = ReadSeed,
        },
        {
            .name = "window",
            .metavar = "WxH",
            .kind = ValueKind::Size,
            .minimum = SizeText(MinClient),
            .maximum = SizeText(MaxClient),
            .description = "Opens an ordinary framed window with a client area of W x H pixels instead of the "
                           "maximised one, at most " + SizeText(MaxClient) + ".",
            .details = "The maze is sized for the client area: one grid square for every " + Text(maze::SizingBlock) +
                       " pixels of its width and height (one more than the square's size, see --square), in odd "
                       "counts, less an edge on each side. Only a client too small for the maze and its mice gets a "
                       "larger grid, of which the view shows part.",
            .expects = SizeExpected("1280x720"),
            .read = ReadWindow,
        },
        {
            .name = "square",
            .metavar = "PX",
            .kind = ValueKind::Number,
            .minimum = Text(maze::MinSquare),
            .maximum = Text(maze::MaxSquare),
            .defaultValue = Text(maze::DefaultSquare),
            .description = "Draws the maze's squares PX device pixels wide (default " + Text(maze::DefaultSquare) +
                           ", " + Text(maze::MinSquare) + " to " + Text(maze::MaxSquare) + "; " +
                           std::string(AutoSquare) + ": " + Text(maze::DefaultSquare) +
                           " at 96 dpi, scaled with the screen's text size); the maze is sized for them, with "
                           "--render as for a window of --size.",
            .details = "The grid is sized for squares one pixel larger: one grid square for every PX + 1 pixels of "
                       "the client's width and height, so a smaller square gives a larger maze. The intro ends at "
                       "PX, and the zoom goes from PX - " + Text(view::ZoomOutSteps * view::ZoomStep) + " to PX + " +
                       Text(view::ZoomInSteps * view::ZoomStep) + ". " + std::string(AutoSquare) +
                       " follows the text size of the window's screen when each maze is carved (16 at 144 dpi, 22 "
                       "at 192 or on an output scaled to 200 %), within the same bounds; a --render run has no "
                       "screen and needs a number. With --render the grid is the one a window of --size would get "
                       "with this square, and the picture still has --scale pixels per grid square.",
            .expects = WholeNumberFrom(maze::MinSquare, maze::MaxSquare) + " or " + std::string(AutoSquare),
            .read = ReadSquare,
            .words = {std::string(AutoSquare)},
        },
        {
            .name = "save",
            .metavar = FileMetavar(PictureFormat),
            .kind = ValueKind::File,
            .format = &PictureFormat,
            .description = "Writes the finished picture to " + FileMetavar(PictureFormat) + " when the run ends.",
            .details = "The picture is written when the last passage square is marked, and the window stays open. It "
                       "shows the whole grid, drawn from the maze rather than grabbed from the screen, so panning "
                       "and zooming do not change it. It goes to a temporary file beside " +
                       FileMetavar(PictureFormat) + " that is renamed into place when complete: a failed write never "
                       "leaves a partial file. A picture that cannot be written is reported on standard error at "
                       "once, and the program exits with status " + Text(ExitFailure) + " when the window is closed.",
            .expects = FileExpected(PictureFormat),
            .read = ReadSave,
        },
        {
            .name = "render",
            .metavar = FileMetavar(PictureFormat),
            .kind = ValueKind::File,
            .format = &PictureFormat,
            .description = "Runs without a window, and without a display, and writes the finished picture to " +
                           FileMetavar(PictureFormat) + ".",
            .details = "Carves the maze a window of --size would get, runs the mice to the end at full speed, writes "
                       "the picture and exits. With the same --seed it writes the same bytes as --save from a "
                       "window of that client size. It cannot be combined with --window or --save.",
            .expects = FileExpected(PictureFormat),
            .read = ReadRender,
        },
        {
            .name = "size",
            .metavar = "WxH",
            .kind = ValueKind::Size,
            .minimum = SizeText(MinClient),
            .maximum = SizeText(MaxClient),
            .defaultValue = SizeText(DefaultRenderSize),
            .description = "Client size the --render run carves its maze for, as a window of that size would "
                           "(default " + SizeText(DefaultRenderSize) + ").",
            .details = "Applies only to --render.",
            .expects = SizeExpected(SizeText(DefaultRenderSize)),
            .read = ReadSize,
        },
        // Which monitors there are is known only once the display is open,
        // so the name is checked against them then, before any window opens.
        {
            .name = "screen",
            .metavar = "NAME",
            .kind = ValueKind::ScreenName,
            .description = ForWindows ? "Opens the window on the monitor with this device name (e.g. "
                                        "\\\\.\\DISPLAY2, or DISPLAY2), instead of the one under the pointer."
                                      : "Opens the window on the monitor with this output name, as xrandr "
                                        "--listmonitors shows it (e.g. DP-1), instead of the one under the pointer.",
            .expects = ForWindows ? "a monitor's device name, e.g. DISPLAY2"
                                  : "a monitor's output name, as xrandr --listmonitors shows it",
            .read = ReadScreen,
        },
        {
            .name = "scale",
            .metavar = "K",
            .kind = ValueKind::Number,
            .minimum = Text(MinScale),
            .maximum = Text(MaxScale),
            .defaultValue = Text(DefaultScale),
            .description = "Pixels per grid square in the saved picture (default " + Text(DefaultScale) + ", " +
                           Text(MinScale) + " to " + Text(MaxScale) + ").",
            .details = "Applies only to --save or --render. A picture has at most " + Text(PictureMaxSide) +
                       " pixels a side; a scale that would make it larger is refused before the run where the client "
                       "size is known.",
            .expects = WholeNumberFrom(MinScale, MaxScale),
            .read = ReadScale,
        },
        {
            .name = "root",
            .description = "Draws into the window XSCREENSAVER_WINDOW names, as xscreensaver runs its hacks, or else "
                           "into the screen's root window; without a title, taking no input, and looping (see "
                           "--loop).",
            .details = "The picture fills the window at the size the X server gives it and follows its size "
                       "changes; the program ends at once, with status 0, when the window is destroyed. Without "
                       "XSCREENSAVER_WINDOW the root window is covered by a window of the program's own, below all "
                       "others. Drawing into another window needs X11: under Wayland, or with QT_QPA_PLATFORM naming "
                       "another platform, and for an id that names no window, the program exits with status " +
                       Text(ExitUsage) + " at once. Given with --window-id, as xscreensaver's settings start a "
                       "preview, --window-id names the window and --root only says that the picture is hosted. It "
                       "cannot be combined with --window, --screen or --render.",
            .read = ReadRoot,
            .x11Only = true,
        },
        {
            .name = "window-id",
            .metavar = "ID",
            .kind = ValueKind::WindowId,
            .description = "Draws into the X11 window ID of another program, as --root does; given with --root, ID "
                           "is the window.",
            .expects = "an X11 window id, decimal or 0x hexadecimal, e.g. 0x1e00007",
            .read = ReadWindowId,
            .x11Only = true,
        },
        {
            .name = "loop",
            .metavar = "SECONDS",
            .kind = ValueKind::Number,
            .minimum = Text(MinLoop),
            .maximum = Text(MaxLoop),
            .description = "After each finished run, keeps the picture SECONDS seconds (" + Text(MinLoop) + " to " +
                           Text(MaxLoop) + "), then carves a new maze and runs again, for ever; " +
                           (ForWindows ? std::string("without it the picture stays. ")
                                       : "the default with --root or --window-id is " + Text(HostedLoop) +
                                             ", in a window of its own the picture stays. ") +
                           "--save writes the first finished picture only.",
            .details = "Each new maze is carved for the window's size at that moment and shown with the intro. With "
                       "--seed the whole series of mazes is the same from one run of the program to the next. Not "
                       "with --render.",
            .expects = "a whole number of seconds from " + Text(MinLoop) + " to " + Text(MaxLoop),
            .read = ReadLoop,
        },
        {
            .name = "interval",
            .metavar = "MS",
            .kind = ValueKind::Number,
            .minimum = Text(MinInterval),
            .maximum = Text(MaxInterval),
            .defaultValue = Text(DefaultInterval),
            .description = "Milliseconds between two steps of the mice (default " + Text(DefaultInterval) + ", " +
                           Text(MinInterval) + " to " + Text(MaxInterval) + ").",
            .details = "Not with --render, which runs the mice at full speed.",
            .expects = WholeNumberFrom(MinInterval, MaxInterval),
            .read = ReadInterval,
        },
    };
}

// For example "--seed expects an unsigned 64-bit decimal number, 0 to 18446744073709551615 (got
// '-1')".
std::string Expects(const OptionEntry& option, std::string_view got)
{
    return Dashed(option.name) + " expects " + option.expects + " (got " + Quoted(got) + ")";
}

// The names an option is known by, as the help text lists them and the
// parser takes them.
std::vector<std::string> Names(const OptionEntry& option)
{
    // Aliases come before the long name, so the help shows "-h, --help".
    std::vector<std::string> names = option.aliases;
    names.push_back(option.name);
    return names;
}

std::string Synopsis(const OptionEntry& option)
{
    std::string text;
    for (const std::string& name : Names(option))
        text += (text.empty() ? "" : ", ") + Dashed(name);
    if (!option.metavar.empty())
        text += " <" + option.metavar + ">";
    return text;
}

// Breaks `text` into lines of at most `width` characters at spaces; a
// word longer than the width stands on a line of its own.
std::vector<std::string> Wrapped(const std::string& text, size_t width)
{
    // Example with width 5 and "ab cd ef": "ab" starts a line, "cd" fits exactly (2 + 1 + 2 = 5),
    // and "ef" would make 8, so it starts a new line. The result is ["ab cd", "ef"]. Empty text
    // gives no lines at all.
    std::vector<std::string> lines;
    std::string line;
    size_t from = 0;
    while (from < text.size()) {
        size_t to = text.find(' ', from);
        if (to == std::string::npos)
            to = text.size();
        const std::string_view word(text.data() + from, to - from);
        // Moves past the space. After the last word this goes past text.size(), which ends the
        // loop.
        from = to + 1;
        // Runs of spaces, and spaces at either end, give empty words that are skipped.
        if (word.empty())
            continue;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The command line taken apart, before any value is read. Arguments are
// taken in the usual way of Qt programs, so that command lines written for
// earlier versions keep their meaning: "--name" or "-name", its value as
// the next argument or after "=", a lone "-" as an ordinary argument, "--"
// ending the options; one-letter names are not bundled.
struct Scan {
    // given and values are indexed like the table, so both need one slot per entry.
    explicit Scan(size_t options) : given(options, false), values(options) {}

    std::vector<bool> given;                      // by table index
    std::vector<std::vector<std::string>> values; // by table index, in the order given
    std::vector<std::string> unknown;             // names no option has, in order
    std::vector<std::string> positional;
    std::string fault;                            // the last value missing or unexpected
    bool failed = false;
};

// Linear search over long names and aliases; the first entry that matches wins.
std::optional<size_t> Find(const std::vector<OptionEntry>& table, std::string_view name)
{
    for (size_t i = 0; i < table.size(); ++i) {
        const OptionEntry& o = table[i];
        if (o.name == name || std::find(o.aliases.begin(), o.aliases.end(), name) != o.aliases.end())
            return i;
    }
    return std::nullopt;
}

Scan ScanArguments(const std::vector<OptionEntry>& table, const std::vector<std::string>& arguments)
{
    Scan scan(table.size());
    bool onlyPositional = false;
    // Starts at 1 because arguments[0] is the program's own name.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool dashes = argument.starts_with("--");
        // Once "--" has been seen, every later argument is positional, even one that starts with a
        // dash. A word like "-5" standing alone is taken as an option named "5", and so it is
        // unknown.
        if (onlyPositional || !argument.starts_with('-') || argument == "-") {
            scan.positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyPositional = true;
            continue;
        }
        const size_t assign = argument.find('=');
        const size_t start = dashes ? 2 : 1;
        // The name stops before any "=", so "--seed=7" and "-seed=7" both name "seed". One and two
        // dashes are treated alike.
        const std::string name = argument.substr(start, assign == std::string::npos ? std::string::npos : assign - start);
        const auto found = Find(table, name);
        // Unknown names are collected and scanning goes on, so the first one given is the one
        // reported.
        if (!found) {
            scan.unknown.push_back(name);
            scan.failed = true;
            continue;
        }
        scan.given[*found] = true;
        // A flag takes no value, so "--root=1" is a fault.
        if (table[*found].metavar.empty()) {
            if (assign != std::string::npos) {
                scan.fault = "Unexpected value after '" + argument.substr(0, assign) + "'.";
                scan.failed = true;
            }
        } else if (assign != std::string::npos) {
            scan.values[*found].push_back(argument.substr(assign + 1));
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value whatever it looks like. "--seed --root"
            // gives --seed the value "--root", and the reader then refuses it.
            scan.values[*found].push_back(arguments[++i]);
        } else {
            // This can happen only on the last argument.
            scan.fault = "Missing value after '" + argument + "'.";
            scan.failed = true;
        }
    }
    return scan;
}

}  // namespace

bool FileFormat::Names(std::string_view path) const
{
    // The path must be longer than the extension, so a bare extension names no file. Only the
    // path's letters are lowered, so "A.EXT" matches an extension stored in lower case.
    if (path.size() <= extension.size())
        return false;
    const std::string_view end = path.substr(path.size() - extension.size());
    return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

std::optional<uint32_t> ParseWindowId(std::string_view text)
{
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    // "0x1e00007" reads as 31457287. "0x" alone leaves empty text, which Unsigned refuses.
    const auto value = hex ? Unsigned(text.substr(2), 16) : Unsigned(text, 10);
    // Zero is refused, and so is anything that does not fit in 32 bits.
    if (!value || *value == 0 || *value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(*value);
}

const std::vector<OptionEntry>& OptionTable()
{
    // Built once, on the first call. On Windows builds the X11-only entries are removed, so they
    // are neither listed in the help nor accepted.
    static const std::vector<OptionEntry> table = [] {
        std::vector<OptionEntry> entries = MakeTable();
        if (ForWindows)
            std::erase_if(entries, [](const OptionEntry& o) { return o.x11Only; });
        return entries;
    }();
    return table;
}

// The options' synopses in one column, their descriptions wrapped in a
// second one that starts two spaces after the longest synopsis.
std::string HelpText()
{
    std::string text = "Usage: " + Program + " [options]\n";
    for (const std::string& line :
         Wrapped("Carves a random maze the size of the screen and lets ten mice paint it, each keeping a paw on the "
                 "left-hand wall. Without options it opens a maximised window and reads and writes nothing.",
                 HelpColumns))
        text += line + "\n";
    text += "\nOptions:\n";
    // The description column starts two spaces after the longest synopsis, which itself follows a
    // two-space margin.
    size_t column = 0;
    for (const OptionEntry& option : OptionTable())
        column = std::max(column, Synopsis(option).size());
    const std::string indent(2 + column + 2, ' ');
    for (const OptionEntry& option : OptionTable()) {
        // Descriptions are wrapped to what is left of the line after the indent. Continuation
        // lines are indented to the same column.
        const std::vector<std::string> lines = Wrapped(option.description, HelpColumns - indent.size());
        std::string synopsis = Synopsis(option);
        // Pads the synopsis to column + 2 characters, so every first description line starts at
        // the indent.
        synopsis.resize(column + 2, ' ');
        text += "  " + synopsis + (lines.empty() ? std::string() : lines.front()) + "\n";
        for (size_t i = 1; i < lines.size(); ++i)
            text += indent + lines[i] + "\n";
    }
    return text;
}

std::optional<Exit> CheckPictureFits(view::Size client, int scale, int square, const std::string& what)
{
    // Lays out the grid that a client of this size and square would get, without carving it, to
    // learn its dimensions. A false result from PictureSize means the picture would exceed
    // PictureMaxSide.
    maze::Grid grid;
    maze::Layout(grid, maze::SizeFor(client.width, client.height, maze::SizingBlockFor(square)));
    if (PictureSize(grid, scale))
        return std::nullopt;
    return Usage("--scale " + std::to_string(scale) + " is too large for a " + SizeText(client) + " " + what +
                 ": its picture would be over " + Text(PictureMaxSide) + " pixels a side");
}

Exit Complaint(const std::string& text, int status)
{
    // Every message is prefixed with the program name and a colon.
    return {Program + ": " + text, status};
}

std::vector<std::string> ArgumentList(int argc, char** argv)
{
    // Keeps argv[0], which ScanArguments skips.
    return std::vector<std::string>(argv, argv + argc);
}

int Print(const Exit& exit)
{
    std::string text = exit.text;
    // A newline is added only when it is missing, so empty text prints as one blank line.
    if (text.empty() || text.back() != '\n')
        text += '\n';
    // Complaints go to standard error, and no check is made that they were written.
    if (exit.status != 0) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        return exit.status;
    }
    // Output that cannot be written is an error, as it is for the standard
    // tools: a full disk, a closed descriptor.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0 ||
        std::ferror(stdout)) {
        const int error = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", Program.c_str(), std::strerror(error));
        return ExitFailure;
    }
    return 0;
}

// The arguments are taken apart first (see ScanArguments), then help and
// version answer, then every value is read by its option's reader and the
// options are checked against each other; the first fault found is the
// one reported.
std::variant<Options, Exit> ParseOptions(const std::vector<std::string>& arguments)
{
    const std::vector<OptionEntry>& table = OptionTable();
    const Scan scan = ScanArguments(table, arguments);
    if (scan.failed) {
        // An unknown option outranks a missing or unexpected value.
        if (!scan.unknown.empty())
            return Usage("unknown option " + Quoted(Dashed(scan.unknown.front())) + "; see " + Program + " --help");
        // The only other fault in an option that takes a value is the
        // missing value after the last argument.
        for (const OptionEntry& o : table) {
            // Looks for an option that takes a value and is named bare, in either dash form, as
            // the last argument. The complaint then states what that option expects, rather than
            // the scan's fault text.
            if (o.metavar.empty())
                continue;
            for (const std::string& name : Names(o))
                if (arguments.back() == Dashed(name) || arguments.back() == "-" + name)
                    return Usage(Dashed(o.name) + " expects " + o.expects);
        }
        // What is left is "Unexpected value after ...". The argument in it may hold any bytes,
        // hence Printable.
        return Usage(Printable(scan.fault));
    }
    // Runs before any value is read, so "--help --seed x" prints the help and not a complaint
    // about x.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].answer && scan.given[i])
            return Exit{table[i].answer(), 0};

    // Dereferences Find without a check, so it may be called only with names of entries that are
    // never removed from the table.
    const auto given = [&](std::string_view name) { return scan.given[*Find(table, name)]; };
    Options options;
    for (size_t i = 0; i < table.size(); ++i) {
        const OptionEntry& o = table[i];
        // Help and version have no reader and were handled above.
        if (!o.read || !scan.given[i])
            continue;
        if (o.metavar.empty()) {
            o.read({}, options);
            continue;
        }
        const std::vector<std::string>& values = scan.values[i];
        // Repeats are refused. A given option with a value placeholder always has at least one
        // value here, since a missing value already failed the scan, so front() is safe.
        if (values.size() > 1)
            return Usage(Dashed(o.name) + " given more than once");
        if (!o.read(values.front(), options))
            return Usage(Expects(o, values.front()));
    }

    // A value checked first explains a stray argument that follows an
    // option whose value is missing.
    if (!scan.positional.empty())
        return Usage("unexpected argument " + Quoted(scan.positional.front()) + "; see " + Program + " --help");

    // A run renders exactly when --render gave a path.
    const bool rendering = !options.render.empty();
    if (rendering && options.window)
        return Usage("--window cannot be combined with --render, which opens no window; give its size with --size");
    if (rendering && !options.screen.empty())
        return Usage("--screen cannot be combined with --render, which opens no window");
    if (rendering && !options.save.empty())
        return Usage("--save cannot be combined with --render, which writes its own picture");
    if (!rendering && given("size"))
        return Usage("--size applies only to --render; a window's size is given with --window");
    // Names the option the user gave in the messages below: --window-id when an id was given,
    // otherwise --root.
    const std::string host = options.windowId ? "--window-id" : "--root";
    if (options.Hosted() && (rendering || options.window))
        return Usage(host + " cannot be combined with " + (rendering ? "--render" : "--window") +
                     ": the picture goes into the other program's window");
    if (options.Hosted() && !options.screen.empty())
        return Usage(host + " cannot be combined with --screen: the other program's window is where it is");
    for (const std::string windowOnly : {"loop", "interval"})
        if (rendering && given(windowOnly))
            return Usage(Dashed(windowOnly) + " applies only to a window; --render runs once at full speed");
    if (!rendering && options.save.empty() && given("scale"))
        return Usage("--scale applies only to --save or --render");
    if (rendering && options.square.automatic)
        return Usage("--square " + std::string(AutoSquare) +
                     " follows a screen's text size, and --render has no screen; give the square's size in pixels");

    // Where the client size and the square size are known now, a picture
    // too large to make is refused here; a maximised window's, or an
    // automatic square's, once its screen is known, still before the
    // window opens.
    const std::optional<view::Size> client = rendering ? std::optional<view::Size>(options.size) : options.window;
    // Checked only when a picture will be written: with --render, or with --save.
    if (client && !options.square.automatic && (rendering || !options.save.empty()))
        if (const auto tooLarge = CheckPictureFits(*client, options.scale, options.square.pixels, "run"))
            return *tooLarge;
    return options;
}

}  // namespace cli
