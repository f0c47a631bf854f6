#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <QSize>
#include <QString>
#include <QStringList>

namespace cli {

// Exit statuses besides 0: a run that could not write its picture, and a
// command line that could not be used.
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// Client sizes a window or a headless run may ask for.
inline constexpr QSize MinClient{1, 1};
inline constexpr QSize MaxClient{7680, 4320};
inline constexpr QSize DefaultRenderSize{1920, 1080};

// Pixels per grid square in a saved picture.
inline constexpr int DefaultScale = 4;
inline constexpr int MinScale = 1;
inline constexpr int MaxScale = 64;

// Milliseconds between mouse steps.
inline constexpr int DefaultInterval = 10;
inline constexpr int MinInterval = 1;
inline constexpr int MaxInterval = 1000;

// Seconds the finished picture stays before the next maze; a picture drawn
// into another program's window loops by default, a window of its own not.
inline constexpr int MinLoop = 0;
inline constexpr int MaxLoop = 3600;
inline constexpr int HostedLoop = 10;

struct Options {
    std::optional<uint64_t> seed;   // without one the clock seeds the maze
    std::optional<QSize> window;    // framed window of this client size, else maximised
    QString save;                   // picture written when the window's run ends
    QString render;                 // picture written by a run without a window
    QSize size = DefaultRenderSize; // client size the run without a window carves for
    int scale = DefaultScale;
    bool root = false;                  // draw into XSCREENSAVER_WINDOW or the root window
    std::optional<uint32_t> windowId;   // draw into this X11 window
    std::optional<int> loop;            // seconds between runs; without it the picture stays
    int interval = DefaultInterval;     // ms between mouse steps

    // Drawing into a window of another program, as a screen saver's hack.
    bool Hosted() const { return root || windowId.has_value(); }
    QString screen;                 // output name of the monitor to open on, else the one under the pointer
};

// The command line asked for text and an exit instead of a run: help or
// version (status 0, for standard output) or a one-line complaint (status
// ExitUsage, for standard error).
struct Exit {
    QString text;
    int status = 0;
};

// A one-line complaint for standard error, the program's name first.
Exit Complaint(const QString& text, int status);

// What an option's value is, for the help text and for shell completion.
enum class ValueKind {
    None,      // a flag: the option takes no value
    Number,    // a decimal whole number
    Size,      // WIDTHxHEIGHT in pixels
    PngFile,   // a path to a PNG file to write
    WindowId,  // an X11 window id, decimal or 0x hexadecimal
    ScreenName, // a monitor's output name, as xrandr --listmonitors gives it
};


// Stores an option's value in the options; false when the value is
// unusable. A flag's reader gets an empty value.
using OptionReader = bool (*)(const QString& value, Options& options);

// The command line's one description of an option. Parsing, the help text
// and its reference pages are all made from these fields; the bounds and
// defaults are texts of the same constants the readers use.
struct OptionEntry {
    QString name;               // long name: --name, also -name
    QStringList aliases;        // one-letter names: -h
    QString metavar;            // the value's form in the help text; empty for a flag
    ValueKind kind = ValueKind::None;
    QString minimum;            // smallest value allowed, empty where none applies
    QString maximum;            // largest value allowed, empty where none applies
    QString defaultValue;       // the value taken without the option, empty where none
    QString description;        // one sentence for the help text
    QString details;            // more for the manual page, paragraphs split by blank lines
    QString expects;            // what a complaint says the value must be
    OptionReader read = nullptr;
    // Help and version answer instead of running: this gives the text.
    QString (*answer)() = nullptr;
};

// Every option, in the order the help text lists them and faults are
// looked for.
const std::vector<OptionEntry>& OptionTable();

// The whole text --help prints.
QString HelpText();

// Reads the program's arguments, the program name first, as the window or
// a headless run will use them. Touches nothing outside its arguments.
std::variant<Options, Exit> ParseOptions(const QStringList& arguments);

// The arguments of main as the toolkit would decode them, before any
// application object exists.
QStringList ArgumentList(int argc, char** argv);

// An X11 window id as --window-id or XSCREENSAVER_WINDOW gives it: decimal
// or 0x hexadecimal, not 0, at most 32 bits.
std::optional<uint32_t> ParseWindowId(const QString& text);

// Refuses a --scale whose picture of the run for this client size would be
// too large, naming the client size as a `what` ("run", "window").
std::optional<Exit> CheckPictureFits(QSize client, int scale, const QString& what);

// Prints an exit's text where it belongs and returns its status; help or
// version that cannot be written to standard output is reported on
// standard error, with ExitFailure.
int Print(const Exit& exit);

}  // namespace cli
