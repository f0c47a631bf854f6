#include "reference.h"

#include <QRegularExpression>

#include "options.h"
#include "version.h"

namespace cli {

namespace {

const QString Program = QStringLiteral("quorvane");

QString Dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

bool HasOption(const QString& name)
{
    for (const OptionEntry& option : OptionTable())
        if (option.name == name)
            return true;
    return false;
}

// Exit statuses and what each means, in the order the manual lists them.
struct ExitStatusEntry {
    int status;
    QString description;
};

std::vector<ExitStatusEntry> ExitStatusTable()
{
    return {
        {0, QStringLiteral("No fault: the window was closed and any picture asked for was written, --render "
                           "wrote its picture, or --help or --version answered.")},
        {ExitFailure, QStringLiteral("A picture could not be written at the end of a run.")},
        {ExitUsage, QStringLiteral("The run could not start as asked: an unknown option, a malformed or "
                                   "out-of-range value, options that do not go together, or an output file that "
                                   "cannot be written. This is found before any window appears.")},
    };
}

// ---- roff ----

// Text for a roff line: backslashes escaped, and a dash that starts a word
// (an option's name, as in --seed or -h) set in bold with every dash in it a
// minus sign, so that it can be copied into a shell; other hyphens stay
// hyphens. A line that would start with a control character is guarded.
QString Roff(const QString& text)
{
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[A-Za-z][A-Za-z0-9-]*)"));
    const auto escaped = [](QString plain) { return plain.replace(QLatin1Char('\\'), QStringLiteral("\\e")); };
    QString out;
    qsizetype from = 0;
    for (auto it = option.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += escaped(text.mid(from, m.capturedStart(1) - from));
        out += QStringLiteral("\\fB") + QString(m.captured(1)).replace(QLatin1Char('-'), QStringLiteral("\\-")) +
               QStringLiteral("\\fR");
        from = m.capturedEnd(1);
    }
    out += escaped(text.mid(from));
    if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\'')))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

QString Italic(const QString& text)
{
    return QStringLiteral("\\fI") + Roff(text) + QStringLiteral("\\fR");
}

// The item tag of an option: its names in bold, then its value's form.
QString Tag(const OptionEntry& option)
{
    QStringList names;
    for (const QString& alias : option.aliases)
        names << Roff(Dashed(alias));
    names << Roff(Dashed(option.name));
    QString tag = names.join(QStringLiteral(", "));
    if (!option.metavar.isEmpty())
        tag += QLatin1Char(' ') + Italic(option.metavar);
    return tag;
}

// What the value must be, with its bounds and its default; the bounds are
// stated on their own unless the option's own wording already names both.
QString ValueSentence(const OptionEntry& option)
{
    QString text = Italic(option.metavar);
    if (!option.expects.isEmpty())
        text += QStringLiteral(" is ") + Roff(option.expects) + QLatin1Char('.');
    const bool bounded = !option.minimum.isEmpty() || !option.maximum.isEmpty();
    const bool stated = !option.expects.isEmpty() && option.expects.contains(option.minimum) &&
                        option.expects.contains(option.maximum);
    if (bounded && !stated) {
        if (option.minimum.isEmpty())
            text += QStringLiteral(" At most ") + Roff(option.maximum) + QLatin1Char('.');
        else if (option.maximum.isEmpty())
            text += QStringLiteral(" At least ") + Roff(option.minimum) + QLatin1Char('.');
        else
            text += QStringLiteral(" From ") + Roff(option.minimum) + QStringLiteral(" to ") +
                    Roff(option.maximum) + QLatin1Char('.');
    }
    if (!option.defaultValue.isEmpty())
        text += QStringLiteral(" Default: ") + Roff(option.defaultValue) + QLatin1Char('.');
    return text;
}

QStringList Paragraphs(const QString& text)
{
    QStringList paragraphs;
    for (const QString& p : text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
        paragraphs << p.simplified();
    return paragraphs;
}

// A shell word for an example's command line, quoted where the shell would
// otherwise split or expand it.
QString ShellWord(const QString& word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./=:,+-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

// ---- bash ----

// A bash word list, single-quoted.
QString BashWords(const QStringList& words)
{
    return QLatin1Char('\'') + words.join(QLatin1Char(' ')) + QLatin1Char('\'');
}

// The case patterns that match an option as the parser takes it: --name,
// -name, and each one-letter alias.
QString BashPattern(const OptionEntry& option)
{
    QStringList names{QStringLiteral("--") + option.name, QStringLiteral("-") + option.name};
    for (const QString& alias : option.aliases)
        names << QStringLiteral("-") + alias;
    names.removeDuplicates();
    return names.join(QLatin1Char('|'));
}

}  // namespace

const std::vector<EnvironmentEntry>& EnvironmentTable()
{
    static const std::vector<EnvironmentEntry> table{
        {QStringLiteral("QT_QPA_PLATFORM"), QString(),
         QStringLiteral("The toolkit's platform plugin the window opens with: xcb for X11, wayland, or offscreen "
                        "for a window no one sees. The toolkit's own -platform option is not taken; set this "
                        "instead. --render uses none.")},
        {QStringLiteral("DISPLAY"), QString(),
         QStringLiteral("The X11 display the window opens on.")},
        {QStringLiteral("WAYLAND_DISPLAY"), QString(),
         QStringLiteral("The Wayland compositor the window opens on, when the toolkit picks Wayland.")},
        {QStringLiteral("XSCREENSAVER_WINDOW"), QStringLiteral("root"),
         QStringLiteral("The window xscreensaver made for its screen saver, in decimal or 0x hexadecimal. "
                        "--root draws into it, and into the screen's root window when it is unset.")},
    };
    return table;
}

const std::vector<ExampleEntry>& ExampleTable()
{
    static const std::vector<ExampleEntry> table{
        {{},
         QStringLiteral("Fills the screen with a new maze and lets the mice paint it; Escape closes the "
                        "window.")},
        {{QStringLiteral("--window"), QStringLiteral("1280x720"), QStringLiteral("--seed"),
          QStringLiteral("42")},
         QStringLiteral("The same maze and the same mice every time, in a framed window.")},
        {{QStringLiteral("--window"), QStringLiteral("640x480"), QStringLiteral("--seed"), QStringLiteral("5"),
          QStringLiteral("--save"), QStringLiteral("a.png")},
         QStringLiteral("Watches a run and keeps its finished picture in a.png.")},
        {{QStringLiteral("--render"), QStringLiteral("b.png"), QStringLiteral("--size"),
          QStringLiteral("640x480"), QStringLiteral("--seed"), QStringLiteral("5")},
         QStringLiteral("Writes the same picture as the run above, byte for byte, without a window or a "
                        "display.")},
        {{QStringLiteral("--render"), QStringLiteral("wall.png"), QStringLiteral("--size"),
          QStringLiteral("3840x2160"), QStringLiteral("--scale"), QStringLiteral("2")},
         QStringLiteral("A picture of a maze for a 4K screen, two pixels per grid square.")},
    };
    return table;
}

// The page follows the usual order of sections of a Debian manual page;
// the options, the environment and the examples come from their tables.
QString ManualPage(const QString& date)
{
    QStringList lines;
    lines << QStringLiteral(".\\\" Made from the program's option table by quorvane-reference; do not edit.")
          << QStringLiteral(".TH QUORVANE 1 \"%1\" \"quorvane %2\" \"User Commands\"").arg(date, QLatin1String(Version))
          << QStringLiteral(".ad l")
          << QStringLiteral(".SH NAME")
          << Program + QStringLiteral(" \\- self\\-running maze picture painted by ten mice")
          << QStringLiteral(".SH SYNOPSIS")
          << QStringLiteral(".B ") + Program
          << QStringLiteral("[\\fIoption\\fR .\\|.\\|.]")
          << QStringLiteral(".SH DESCRIPTION")
          << Roff(QStringLiteral("Quorvane carves a random perfect maze sized to the screen and shows it with a "
                                 "short zoom-in. Then ten mice run through the maze, each following the wall on "
                                 "its left at its own speed and painting the squares it leaves in its own "
                                 "colour; the run stops by itself when no unmarked passage square is left, and "
                                 "the finished picture stays until the window is closed. Started without "
                                 "options, it opens one maximised window without a caption bar and reads and "
                                 "writes nothing."))
          << QStringLiteral(".PP")
          << Roff(QStringLiteral("The arrow keys and dragging with a mouse button held pan the view; the "
                                 "numeric-keypad plus and minus keys and the mouse wheel zoom around the cursor, "
                                 "and the title then shows the column and row under the cursor. Escape closes "
                                 "the window."))
          << QStringLiteral(".SH OPTIONS")
          << Roff(QStringLiteral("An option's value follows it as the next argument or after an equals sign "
                                 "(--seed 7 or --seed=7), and -name works as well as --name. The toolkit's own "
                                 "options, such as -platform, are not taken; use its environment variables "
                                 "instead."));
    for (const OptionEntry& option : OptionTable()) {
        lines << QStringLiteral(".TP") << Tag(option) << Roff(option.description.simplified());
        for (const QString& paragraph : Paragraphs(option.details))
            lines << QStringLiteral(".IP") << Roff(paragraph);
        if (!option.metavar.isEmpty())
            lines << QStringLiteral(".IP") << ValueSentence(option);
    }

    lines << QStringLiteral(".SH EXIT STATUS");
    for (const ExitStatusEntry& exit : ExitStatusTable())
        lines << QStringLiteral(".TP") << QStringLiteral(".B %1").arg(exit.status) << Roff(exit.description);
    lines << QStringLiteral(".PP")
          << Roff(QStringLiteral("Every complaint is one line on standard error that starts with the program's "
                                 "name."));

    lines << QStringLiteral(".SH ENVIRONMENT");
    for (const EnvironmentEntry& variable : EnvironmentTable()) {
        if (!variable.option.isEmpty() && !HasOption(variable.option))
            continue;
        lines << QStringLiteral(".TP") << QStringLiteral(".B ") + variable.name << Roff(variable.description);
    }

    lines << QStringLiteral(".SH EXAMPLES");
    for (const ExampleEntry& example : ExampleTable()) {
        QStringList words{Program};
        for (const QString& argument : example.arguments)
            words << ShellWord(argument);
        lines << QStringLiteral(".PP") << QStringLiteral(".EX")
              << QString(words.join(QLatin1Char(' '))).replace(QLatin1Char('\\'), QStringLiteral("\\e"))
                     .replace(QLatin1Char('-'), QStringLiteral("\\-"))
              << QStringLiteral(".EE") << QStringLiteral(".RS") << Roff(example.description) << QStringLiteral(".RE");
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// One completion function: after an option that takes a value it offers
// what that value's kind allows (PNG files and folders, monitor names, or
// nothing), otherwise the option names. "--name=value" reaches it as the
// three words --name, = and value, as bash splits them.
QString BashCompletion()
{
    return BashCompletion(OptionTable());
}

QString BashCompletion(const std::vector<OptionEntry>& options)
{
    QStringList offered;
    QStringList files;
    QStringList screens;
    QStringList silent;
    for (const OptionEntry& option : options) {
        for (const QString& alias : option.aliases)
            offered << Dashed(alias);
        offered << Dashed(option.name);
        if (option.metavar.isEmpty())
            continue;
        if (option.kind == ValueKind::PngFile)
            files << BashPattern(option);
        else if (option.kind == ValueKind::ScreenName)
            screens << BashPattern(option);
        else
            silent << BashPattern(option);
    }

    QStringList lines;
    lines << QStringLiteral("# bash completion for quorvane; made from the program's option table by")
          << QStringLiteral("# quorvane-reference, do not edit.")
          << QString()
          << QStringLiteral("_quorvane()")
          << QStringLiteral("{")
          << QStringLiteral("    local cur=${COMP_WORDS[COMP_CWORD]} prev=")
          << QStringLiteral("    if [[ $cur == = ]]; then")
          << QStringLiteral("        prev=${COMP_WORDS[COMP_CWORD - 1]} cur=")
          << QStringLiteral("    elif ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then")
          << QStringLiteral("        prev=${COMP_WORDS[COMP_CWORD - 2]}")
          << QStringLiteral("    elif ((COMP_CWORD > 0)); then")
          << QStringLiteral("        prev=${COMP_WORDS[COMP_CWORD - 1]}")
          << QStringLiteral("    fi")
          << QStringLiteral("    COMPREPLY=()")
          << QStringLiteral("    case $prev in");
    if (!files.isEmpty())
        lines << QStringLiteral("        %1)").arg(files.join(QLatin1Char('|')))
              << QStringLiteral("            compopt -o filenames 2>/dev/null")
              << QStringLiteral("            mapfile -t COMPREPLY < <(compgen -d -- \"$cur\"; "
                                "compgen -f -X '!*.[Pp][Nn][Gg]' -- \"$cur\")")
              << QStringLiteral("            return")
              << QStringLiteral("            ;;");
    if (!screens.isEmpty())
        lines << QStringLiteral("        %1)").arg(screens.join(QLatin1Char('|')))
              << QStringLiteral("            local monitors=")
              << QStringLiteral("            if command -v xrandr >/dev/null 2>&1; then")
              << QStringLiteral("                monitors=$(xrandr --listmonitors 2>/dev/null | "
                                "awk 'NR > 1 { print $NF }')")
              << QStringLiteral("            fi")
              << QStringLiteral("            mapfile -t COMPREPLY < <(compgen -W \"$monitors\" -- \"$cur\")")
              << QStringLiteral("            return")
              << QStringLiteral("            ;;");
    if (!silent.isEmpty())
        lines << QStringLiteral("        %1)").arg(silent.join(QLatin1Char('|')))
              << QStringLiteral("            return")
              << QStringLiteral("            ;;");
    lines << QStringLiteral("    esac")
          << QStringLiteral("    mapfile -t COMPREPLY < <(compgen -W %1 -- \"$cur\")").arg(BashWords(offered))
          << QStringLiteral("} &&")
          << QStringLiteral("    complete -F _quorvane quorvane");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace cli
