#include "reference.h"

#include <algorithm>
#include <utility>

#include "options.h"
#include "version.h"

namespace cli {

namespace {

const std::string Program = "quorvane";

std::string Dashed(const std::string& name)
{
    return (name.size() == 1 ? "-" : "--") + name;
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i)
        joined += (i == 0 ? "" : separator) + parts[i];
    return joined;
}

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, char from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, 1, to);
    return text;
}

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordCharacter(char c)
{
    return IsLetter(c) || IsDigit(c) || c == '_';
}

// Runs of white space made one space, none at either end.
std::string Simplified(const std::string& text)
{
    std::string simple;
    bool space = false;
    for (const char c : text) {
        if (IsSpace(c)) {
            space = !simple.empty();
            continue;
        }
        if (space)
            simple += ' ';
        simple += c;
        space = false;
    }
    return simple;
}

bool HasOption(const std::string& name)
{
    const auto& table = OptionTable();
    return std::any_of(table.begin(), table.end(), [&](const OptionEntry& option) { return option.name == name; });
}

// Exit statuses and what each means, in the order the manual lists them.
struct ExitStatusEntry {
    int status;
    std::string description;
};

std::vector<ExitStatusEntry> ExitStatusTable()
{
    return {
        {0, "No fault: the window was closed and any picture asked for was written, --render wrote its picture, "
            "or --help or --version answered."},
        {ExitFailure, "A picture could not be written at the end of a run."},
        {ExitUsage, "The run could not start as asked: an unknown option, a malformed or out-of-range value, "
                    "options that do not go together, or an output file that cannot be written. This is found "
                    "before any window appears."},
    };
}

// ---- roff ----

// The length of the option name (-x, --name-with-dashes) at `at`, or 0. A
// name starts a word: no letter, digit, underscore or dash comes before it.
size_t OptionNameAt(const std::string& text, size_t at)
{
    if (text[at] != '-' || (at > 0 && (IsWordCharacter(text[at - 1]) || text[at - 1] == '-')))
        return 0;
    size_t end = at + 1;
    if (end < text.size() && text[end] == '-')
        ++end;
    if (end >= text.size() || !IsLetter(text[end]))
        return 0;
    while (end < text.size() && (IsLetter(text[end]) || IsDigit(text[end]) || text[end] == '-'))
        ++end;
    return end - at;
}

// Text for a roff line: backslashes escaped, and a dash that starts a word
// (an option's name, as in --seed or -h) set in bold with every dash in it a
// minus sign, so that it can be copied into a shell; other hyphens stay
// hyphens. A line that would start with a control character is guarded.
std::string Roff(const std::string& text)
{
    std::string out;
    size_t from = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t length = OptionNameAt(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        out += Replaced(text.substr(from, at - from), '\\', "\\e");
        out += "\\fB" + Replaced(text.substr(at, length), '-', "\\-") + "\\fR";
        at += length;
        from = at;
    }
    out += Replaced(text.substr(from), '\\', "\\e");
    if (out.starts_with('.') || out.starts_with('\''))
        out.insert(0, "\\&");
    return out;
}

std::string Italic(const std::string& text)
{
    return "\\fI" + Roff(text) + "\\fR";
}

// The item tag of an option: its names in bold, then its value's form.
std::string Tag(const OptionEntry& option)
{
    std::vector<std::string> names;
    for (const std::string& alias : option.aliases)
        names.push_back(Roff(Dashed(alias)));
    names.push_back(Roff(Dashed(option.name)));
    std::string tag = Join(names, ", ");
    if (!option.metavar.empty())
        tag.append(" ").append(Italic(option.metavar));
    return tag;
}

// What the value must be, with its bounds and its default; the bounds are
// stated on their own unless the option's own wording already names both,
// and the default unless the option's help sentence already gives it.
std::string ValueSentence(const OptionEntry& option)
{
    std::string text = Italic(option.metavar);
    if (!option.expects.empty())
        text += " is " + Roff(option.expects) + ".";
    const bool bounded = !option.minimum.empty() || !option.maximum.empty();
    const bool stated = !option.expects.empty() && option.expects.find(option.minimum) != std::string::npos &&
                        option.expects.find(option.maximum) != std::string::npos;
    if (bounded && !stated) {
        if (option.minimum.empty())
            text += " At most " + Roff(option.maximum) + ".";
        else if (option.maximum.empty())
            text += " At least " + Roff(option.minimum) + ".";
        else
            text += " From " + Roff(option.minimum) + " to " + Roff(option.maximum) + ".";
    }
    if (!option.defaultValue.empty() && option.description.find("(default " + option.defaultValue) == std::string::npos)
        text += " Default: " + Roff(option.defaultValue) + ".";
    return text;
}

std::vector<std::string> Paragraphs(const std::string& text)
{
    std::vector<std::string> paragraphs;
    size_t from = 0;
    while (from < text.size()) {
        size_t to = text.find("\n\n", from);
        if (to == std::string::npos)
            to = text.size();
        if (to > from)
            paragraphs.push_back(Simplified(text.substr(from, to - from)));
        from = to + 2;
    }
    return paragraphs;
}

// A shell word for an example's command line, quoted where the shell would
// otherwise split or expand it.
std::string ShellWord(const std::string& word)
{
    const auto plain = [](char c) {
        return IsLetter(c) || IsDigit(c) || std::string_view("_./=:,+-").find(c) != std::string_view::npos;
    };
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain))
        return word;
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// ---- bash ----

// A bash word list, single-quoted.
std::string BashWords(const std::vector<std::string>& words)
{
    std::string quoted(1, '\'');
    quoted.append(Join(words, " ")).push_back('\'');
    return quoted;
}

// The case patterns that match an option as the parser takes it: --name,
// -name, and each one-letter alias.
std::string BashPattern(const OptionEntry& option)
{
    std::vector<std::string> names{"--" + option.name, "-" + option.name};
    for (const std::string& alias : option.aliases)
        if (std::find(names.begin(), names.end(), "-" + alias) == names.end())
            names.push_back("-" + alias);
    return Join(names, "|");
}

// A glob for the file names that end in `extension`, in any case:
// *.[Pp][Nn][Gg] for ".png".
std::string ExtensionGlob(std::string_view extension)
{
    std::string glob = "*";
    for (const char c : extension) {
        if (IsLetter(c)) {
            const char lower = c >= 'a' ? c : static_cast<char>(c - 'A' + 'a');
            glob += {'[', static_cast<char>(lower - 'a' + 'A'), lower, ']'};
        } else {
            glob += c;
        }
    }
    return glob;
}

}  // namespace

const std::vector<EnvironmentEntry>& EnvironmentTable()
{
    static const std::vector<EnvironmentEntry> table{
        {"QT_QPA_PLATFORM", "",
         "The toolkit's platform plugin the window opens with: xcb for X11, wayland, or offscreen for a window no "
         "one sees. The toolkit's own -platform option is not taken; set this instead. --render uses none."},
        {"DISPLAY", "", "The X11 display the window opens on."},
        {"WAYLAND_DISPLAY", "", "The Wayland compositor the window opens on, when the toolkit picks Wayland."},
        {"XSCREENSAVER_WINDOW", "root",
         "The window xscreensaver made for its screen saver, in decimal or 0x hexadecimal. --root draws into it "
         "unless --window-id names the window, and into the screen's root window when it is unset."},
    };
    return table;
}

const std::vector<ExampleEntry>& ExampleTable()
{
    static const std::vector<ExampleEntry> table{
        {{}, "Fills the screen with a new maze and lets the mice paint it; Escape closes the window."},
        {{"--window", "1280x720", "--seed", "42"},
         "The same maze and the same mice every time, in a framed window."},
        {{"--window", "640x480", "--seed", "5", "--save", "a.png"},
         "Watches a run and keeps its finished picture in a.png."},
        {{"--render", "b.png", "--size", "640x480", "--seed", "5"},
         "Writes the same picture as the run above, byte for byte, without a window or a display."},
        {{"--render", "wall.png", "--size", "3840x2160", "--scale", "2"},
         "A picture of a maze for a 4K screen, two pixels per grid square."},
    };
    return table;
}

// The page follows the usual order of sections of a Debian manual page;
// the options, the environment and the examples come from their tables.
std::string ManualPage(const std::string& date)
{
    std::vector<std::string> lines{
        ".\\\" Made from the program's option table by quorvane-reference; do not edit.",
        ".TH QUORVANE 1 \"" + date + "\" \"quorvane " + Version + "\" \"User Commands\"",
        ".ad l",
        ".SH NAME",
        Program + " \\- self\\-running maze picture painted by ten mice",
        ".SH SYNOPSIS",
        ".B " + Program,
        "[\\fIoption\\fR .\\|.\\|.]",
        ".SH DESCRIPTION",
        Roff("Quorvane carves a random perfect maze sized to the screen and shows it with a short zoom-in. Then ten "
             "mice run through the maze, each following the wall on its left at its own speed and painting the "
             "squares it leaves in its own colour; the run stops by itself when no unmarked passage square is left, "
             "and the finished picture stays until the window is closed. Started without options, it opens one "
             "maximised window without a caption bar and reads and writes nothing."),
        ".PP",
        Roff("The arrow keys and dragging with a mouse button held pan the view; the numeric-keypad plus and minus "
             "keys and the mouse wheel zoom around the cursor, and the title then shows the column and row under "
             "the cursor. Escape closes the window."),
        ".SH OPTIONS",
        Roff("An option's value follows it as the next argument or after an equals sign (--seed 7 or --seed=7), "
             "and -name works as well as --name. The toolkit's own options, such as -platform, are not taken; use "
             "its environment variables instead."),
    };
    for (const OptionEntry& option : OptionTable()) {
        lines.insert(lines.end(), {".TP", Tag(option), Roff(Simplified(option.description))});
        for (const std::string& paragraph : Paragraphs(option.details))
            lines.insert(lines.end(), {".IP", Roff(paragraph)});
        if (!option.metavar.empty())
            lines.insert(lines.end(), {".IP", ValueSentence(option)});
    }

    lines.push_back(".SH EXIT STATUS");
    for (const ExitStatusEntry& exit : ExitStatusTable())
        lines.insert(lines.end(), {".TP", ".B " + std::to_string(exit.status), Roff(exit.description)});
    lines.insert(lines.end(),
                 {".PP", Roff("Every complaint is one line on standard error that starts with the program's name.")});

    lines.push_back(".SH ENVIRONMENT");
    for (const EnvironmentEntry& variable : EnvironmentTable()) {
        if (!variable.option.empty() && !HasOption(variable.option))
            continue;
        lines.insert(lines.end(), {".TP", ".B " + variable.name, Roff(variable.description)});
    }

    lines.push_back(".SH EXAMPLES");
    for (const ExampleEntry& example : ExampleTable()) {
        std::vector<std::string> words{Program};
        for (const std::string& argument : example.arguments)
            words.push_back(ShellWord(argument));
        lines.insert(lines.end(), {".PP", ".EX", Replaced(Replaced(Join(words, " "), '\\', "\\e"), '-', "\\-"), ".EE",
                                   ".RS", Roff(example.description), ".RE"});
    }
    return Join(lines, "\n") + "\n";
}

// One completion function: after an option that takes a value it offers
// what that value's kind allows (files of its format and folders, monitor
// names, the words the option names, or nothing), otherwise the option
// names. "--name=value" reaches it as the three words --name, = and value,
// as bash splits them.
std::string BashCompletion()
{
    return BashCompletion(OptionTable());
}

std::string BashCompletion(const std::vector<OptionEntry>& options)
{
    std::vector<std::string> offered;
    std::vector<std::pair<const FileFormat*, std::vector<std::string>>> files;   // by format, as first met
    std::vector<std::string> screens;
    std::vector<std::pair<std::string, std::vector<std::string>>> worded;   // pattern, words
    std::vector<std::string> silent;
    for (const OptionEntry& option : options) {
        for (const std::string& alias : option.aliases)
            offered.push_back(Dashed(alias));
        offered.push_back(Dashed(option.name));
        if (option.metavar.empty())
            continue;
        if (option.kind == ValueKind::File) {
            auto format = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == option.format; });
            if (format == files.end())
                format = files.insert(files.end(), {option.format, {}});
            format->second.push_back(BashPattern(option));
        } else if (option.kind == ValueKind::ScreenName) {
            screens.push_back(BashPattern(option));
        } else if (!option.words.empty()) {
            worded.push_back({BashPattern(option), option.words});
        } else {
            silent.push_back(BashPattern(option));
        }
    }

    std::vector<std::string> lines{
        "# bash completion for quorvane; made from the program's option table by",
        "# quorvane-reference, do not edit.",
        "",
        "_quorvane()",
        "{",
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=",
        "    if [[ $cur == = ]]; then",
        "        prev=${COMP_WORDS[COMP_CWORD - 1]} cur=",
        "    elif ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then",
        "        prev=${COMP_WORDS[COMP_CWORD - 2]}",
        "    elif ((COMP_CWORD > 0)); then",
        "        prev=${COMP_WORDS[COMP_CWORD - 1]}",
        "    fi",
        "    COMPREPLY=()",
        "    case $prev in",
    };
    for (const auto& [format, patterns] : files)
        lines.insert(lines.end(), {"        " + Join(patterns, "|") + ")",
                                   "            compopt -o filenames 2>/dev/null",
                                   "            mapfile -t COMPREPLY < <(compgen -d -- \"$cur\"; compgen -f -X '!" +
                                       ExtensionGlob(format ? format->extension : std::string_view()) + "' -- \"$cur\")",
                                   "            return",
                                   "            ;;"});
    if (!screens.empty())
        lines.insert(lines.end(), {"        " + Join(screens, "|") + ")",
                                   "            local monitors=",
                                   "            if command -v xrandr >/dev/null 2>&1; then",
                                   "                monitors=$(xrandr --listmonitors 2>/dev/null | awk 'NR > 1 { print $NF }')",
                                   "            fi",
                                   "            mapfile -t COMPREPLY < <(compgen -W \"$monitors\" -- \"$cur\")",
                                   "            return",
                                   "            ;;"});
    for (const auto& [pattern, words] : worded) {
        std::string offer = "            mapfile -t COMPREPLY < <(compgen -W ";
        offer.append(BashWords(words)).append(" -- \"$cur\")");
        lines.insert(lines.end(), {"        " + pattern + ")", offer, "            return", "            ;;"});
    }
    if (!silent.empty())
        lines.insert(lines.end(), {"        " + Join(silent, "|") + ")", "            return", "            ;;"});
    lines.insert(lines.end(), {"    esac",
                               "    mapfile -t COMPREPLY < <(compgen -W " + BashWords(offered) + " -- \"$cur\")",
                               "} &&",
                               "    complete -F _quorvane quorvane"});
    return Join(lines, "\n") + "\n";
}

}  // namespace cli
