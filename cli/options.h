#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bitmap.h"
#include "geometry.h"

namespace cli {

// Exit statuses besides 0: a run that could not write its picture, and a
// command line that could not be used.
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// Client sizes a window or a headless run may ask for.
inline constexpr view::Size MinClient{1, 1};
inline constexpr view::Size MaxClient{7680, 4320};
inline constexpr view::Size DefaultRenderSize{1920, 1080};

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

// A kind of file an option writes: its name as messages give it and the
// extension, in lower case, its file names end in.
struct FileFormat {
    std::string_view name;
    std::string_view extension;

    // Whether `path` ends in the extension, in any case, after at least one
    // byte of its own.
    bool Names(std::string_view path) const;
};

// What every picture the program writes is.
inline constexpr FileFormat PictureFormat{"PNG", ".png"};

// File names and other values are the argument's bytes as given, whatever
// their encoding, so a name names exactly the file asked for.
struct Options {
    std::optional<uint64_t> seed;       // without one the clock seeds the maze
    std::optional<view::Size> window;   // framed window of this client size, else maximised
    std::string save;                   // picture written when the window's run ends
    std::string render;                 // picture written by a run without a window
    view::Size size = DefaultRenderSize; // client size the run without a window carves for
    int scale = DefaultScale;
    bool root = false;                  // draw into XSCREENSAVER_WINDOW or the root window
    std::optional<uint32_t> windowId;   // draw into this X11 window
    std::optional<int> loop;            // seconds between runs; without it the picture stays
    int interval = DefaultInterval;     // ms between mouse steps
    view::SquareChoice square;          // the window's square size, in device pixels or automatic

    // Drawing into a window of another program, as a screen saver's hack.
    bool Hosted() const { return root || windowId.has_value(); }
    std::string screen;                 // output name of the monitor to open on, else the one under the pointer
};

// The command line asked for text and an exit instead of a run: help or
// version (status 0, for standard output) or a one-line complaint (status
// ExitUsage, for standard error).
struct Exit {
    std::string text;
    int status = 0;
};

// A one-line complaint for standard error, the program's name first.
Exit Complaint(const std::string& text, int status);

// What an option's value is, for the help text and for shell completion.
enum class ValueKind {
    None,       // a flag: the option takes no value
    Number,     // a decimal whole number
    Size,       // WIDTHxHEIGHT in pixels
    File,       // a path to a file to write, of the entry's format
    WindowId,   // an X11 window id, decimal or 0x hexadecimal
    ScreenName, // a monitor's output name, as xrandr --listmonitors gives it
};

// Stores an option's value in the options; false when the value is
// unusable. A flag's reader gets an empty value.
using OptionReader = bool (*)(std::string_view value, Options& options);

// The command line's one description of an option. Parsing, the help text
// and its reference pages are all made from these fields; the bounds and
// defaults are texts of the same constants the readers use.
// Every field has a default, so an entry names only the fields it uses.
struct OptionEntry {
    std::string name{};                 // long name: --name, also -name
    std::vector<std::string> aliases{}; // one-letter names: -h
    std::string metavar{};              // the value's form in the help text; empty for a flag
    ValueKind kind = ValueKind::None;
    const FileFormat* format = nullptr; // what a File value names
    std::string minimum{};              // smallest value allowed, empty where none applies
    std::string maximum{};              // largest value allowed, empty where none applies
    std::string defaultValue{};         // the value taken without the option, empty where none
    std::string description{};          // one sentence for the help text
    std::string details{};              // more for the manual page, paragraphs split by blank lines
    std::string expects{};              // what a complaint says the value must be
    OptionReader read = nullptr;
    // Help and version answer instead of running: this gives the text.
    std::string (*answer)() = nullptr;
    std::vector<std::string> words{};   // words the value may be besides its kind's, offered by completion
    bool x11Only = false;               // only where windows are X11's: left out of the Windows build's table
};

// Whether this is the Windows build, whose table has no X11 options and
// names monitors as Windows does.
#ifdef _WIN32
inline constexpr bool ForWindows = true;
#else
inline constexpr bool ForWindows = false;
#endif

// Every option, in the order the help text lists them and faults are
// looked for.
const std::vector<OptionEntry>& OptionTable();

// The whole text --help prints.
std::string HelpText();

// Reads the program's arguments, the program name first, as the window or
// a headless run will use them. Touches nothing outside its arguments.
std::variant<Options, Exit> ParseOptions(const std::vector<std::string>& arguments);

// The arguments of main as they came, bytes and all.
std::vector<std::string> ArgumentList(int argc, char** argv);

// An X11 window id as --window-id or XSCREENSAVER_WINDOW gives it: decimal
// or 0x hexadecimal, not 0, at most 32 bits.
std::optional<uint32_t> ParseWindowId(std::string_view text);

// The word --square takes for a square size that follows the screen's
// text size.
inline constexpr std::string_view AutoSquare = "auto";

// Refuses a --scale whose picture of the run for this client size and
// square size would be too large, naming the client size as a `what`
// ("run", "window").
std::optional<Exit> CheckPictureFits(view::Size client, int scale, int square, const std::string& what);

// Prints an exit's text where it belongs and returns its status; help or
// version that cannot be written to standard output is reported on
// standard error, with ExitFailure.
int Print(const Exit& exit);

}  // namespace cli
