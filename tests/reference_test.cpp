// The manual page and the bash completion the build writes from the option
// table: every option is in both, with its value, bounds and default in the
// page; the page formats cleanly; the completion offers what each option's
// value allows when bash runs it.

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "options.h"
#include "reference.h"

namespace {

// The option table's texts as the toolkit's strings.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QStringList Q(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list << Q(text);
    return list;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Roff as a reader sees it: font changes dropped, minus signs and
// backslashes plain.
QString Plain(QString roff)
{
    static const QRegularExpression fonts(QStringLiteral("\\\\f[BIRP]"));
    roff.remove(fonts);
    return roff.replace(QStringLiteral("\\-"), QStringLiteral("-"))
        .replace(QStringLiteral("\\e"), QStringLiteral("\\"))
        .replace(QStringLiteral("\\&"), QString());
}

// The lines of the page from the item whose tag names `option` up to the
// next item or section, as plain text; empty when there is no such item.
QString Item(const QString& page, const QString& option)
{
    const QStringList lines = page.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != QStringLiteral(".TP"))
            continue;
        // The tag names the option and its aliases: "-h, --help" or "--seed N".
        QStringList names;
        for (const QString& part : Plain(lines[i + 1]).split(QStringLiteral(", ")))
            names << part.section(QLatin1Char(' '), 0, 0);
        if (!names.contains(option))
            continue;
        QStringList item;
        for (qsizetype j = i + 1;
             j < lines.size() && lines[j] != QStringLiteral(".TP") && !lines[j].startsWith(QStringLiteral(".SH"));
             ++j)
            item << Plain(lines[j]);
        return item.join(QLatin1Char('\n'));
    }
    return {};
}

// The page's section `name` (.SH name) as roff.
QString Section(const QString& page, const QString& name)
{
    const qsizetype from = page.indexOf(QStringLiteral(".SH ") + name + QLatin1Char('\n'));
    if (from < 0)
        return {};
    const qsizetype to = page.indexOf(QStringLiteral("\n.SH "), from + 1);
    return page.mid(from, to < 0 ? -1 : to - from);
}

bool HasOption(const std::string& name)
{
    const auto& table = cli::OptionTable();
    return std::any_of(table.begin(), table.end(), [&](const cli::OptionEntry& o) { return o.name == name; });
}

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

Outcome Execute(const QString& program, const QStringList& arguments, const QString& directory = {})
{
    QProcess process;
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, QStringLiteral("timed out")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

class ManualPage : public testing::Test {
protected:
    const QString page = ReadText(QStringLiteral(QUORVANE_MANPAGE));
};

TEST_F(ManualPage, ListsEveryOptionWithItsValueBoundsAndDefault)
{
    ASSERT_FALSE(page.isEmpty()) << QUORVANE_MANPAGE;
    for (const cli::OptionEntry& option : cli::OptionTable()) {
        SCOPED_TRACE(option.name);
        const QString item = Item(page, QStringLiteral("--") + Q(option.name));
        ASSERT_FALSE(item.isEmpty()) << "no item for --" << option.name;
        // The help sentence, then the value's form with its bounds and default.
        const QString tag = item.section(QLatin1Char('\n'), 0, 0);
        const QString text = item.simplified();
        EXPECT_TRUE(text.contains(Q(option.description).simplified())) << text.toStdString();
        for (const std::string& alias : option.aliases)
            EXPECT_TRUE(tag.contains(QStringLiteral("-") + Q(alias) + QLatin1Char(','))) << tag.toStdString();
        for (const QString& paragraph : Q(option.details).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
            EXPECT_TRUE(text.contains(paragraph.simplified())) << text.toStdString();
        if (option.metavar.empty())
            continue;
        EXPECT_TRUE(tag.endsWith(QLatin1Char(' ') + Q(option.metavar))) << tag.toStdString();
        const QString valueLine = item.section(QLatin1Char('\n'), -1).simplified();
        EXPECT_TRUE(valueLine.startsWith(Q(option.metavar) + QLatin1Char(' '))) << valueLine.toStdString();
        for (const std::string& stated : {option.minimum, option.maximum})
            EXPECT_TRUE(valueLine.contains(Q(stated))) << valueLine.toStdString();
        // The default is given once, in the help sentence or after the value's form.
        if (!option.defaultValue.empty()) {
            const QRegularExpression stated(QStringLiteral("\\b[Dd]efault:? ") +
                                            QRegularExpression::escape(Q(option.defaultValue)) +
                                            QStringLiteral("\\b"));
            int times = 0;
            for (auto found = stated.globalMatch(text); found.hasNext(); found.next())
                ++times;
            EXPECT_EQ(times, 1) << text.toStdString();
        }
    }
}

TEST_F(ManualPage, NamesTheExitStatusesAndTheEnvironmentOfTheOptionsThereAre)
{
    const QString exits = Section(page, QStringLiteral("EXIT STATUS"));
    for (const int status : {0, cli::ExitFailure, cli::ExitUsage})
        EXPECT_TRUE(exits.contains(QStringLiteral(".TP\n.B %1\n").arg(status))) << status;

    // A variable read by one option is listed only while that option exists.
    const QString environment = Section(page, QStringLiteral("ENVIRONMENT"));
    ASSERT_FALSE(cli::EnvironmentTable().empty());
    for (const cli::EnvironmentEntry& variable : cli::EnvironmentTable()) {
        SCOPED_TRACE(variable.name);
        const bool applies = variable.option.empty() || HasOption(variable.option);
        EXPECT_EQ(environment.contains(QStringLiteral(".B ") + Q(variable.name) + QLatin1Char('\n')), applies);
    }
    EXPECT_TRUE(environment.contains(QStringLiteral(".B QT_QPA_PLATFORM\n")));
    EXPECT_EQ(environment.contains(QStringLiteral("XSCREENSAVER_WINDOW")), HasOption("root"));
}

TEST_F(ManualPage, ExamplesAreCommandLinesTheProgramTakes)
{
    const QString examples = Plain(Section(page, QStringLiteral("EXAMPLES")));
    ASSERT_FALSE(cli::ExampleTable().empty());
    for (const cli::ExampleEntry& example : cli::ExampleTable()) {
        const QString line = (QStringList{QStringLiteral("quorvane")} + Q(example.arguments)).join(QLatin1Char(' '));
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(examples.contains(QStringLiteral(".EX\n") + line + QStringLiteral("\n.EE\n")));
        std::vector<std::string> arguments{"quorvane"};
        arguments.insert(arguments.end(), example.arguments.begin(), example.arguments.end());
        const auto parsed = cli::ParseOptions(arguments);
        if (const auto* exit = std::get_if<cli::Exit>(&parsed))
            ADD_FAILURE() << exit->text;
    }
}

// What lintian and man do with a page: format it with warnings on, and
// read its NAME line for the whatis database.
TEST_F(ManualPage, FormatsWithoutWarningsAndHasAWhatisEntry)
{
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    const QString lexgrog = QStandardPaths::findExecutable(QStringLiteral("lexgrog"));
    if (groff.isEmpty() || lexgrog.isEmpty())
        GTEST_SKIP() << "groff and lexgrog (groff-base, man-db) are needed";

    const Outcome formatted = Execute(groff, {QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-z"),
                                          QStringLiteral("-Tutf8"), QStringLiteral(QUORVANE_MANPAGE)});
    EXPECT_EQ(formatted.status, 0);
    EXPECT_EQ(formatted.err, QString());

    const Outcome whatis = Execute(lexgrog, {QStringLiteral(QUORVANE_MANPAGE ".gz")});
    EXPECT_EQ(whatis.status, 0) << whatis.out.toStdString();
    EXPECT_TRUE(whatis.out.contains(QStringLiteral(": \"quorvane - "))) << whatis.out.toStdString();

    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (!man.isEmpty()) {
        const Outcome read = Execute(man, {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                                       QStringLiteral("-l"), QStringLiteral("-Tutf8"), QStringLiteral("-Z"),
                                       QStringLiteral(QUORVANE_MANPAGE ".gz")});
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.err, QString());
    }
}

// Runs the function the script registers for `quorvane` as bash would for
// the words typed so far, the last being the word under the cursor, in
// `directory`, and returns what it offers, sorted and joined by spaces.
std::string Complete(const QString& script, const QStringList& words, const QString& directory = {},
                     const QStringList& runner = {})
{
    const QString call = QStringLiteral(
        "source \"$1\" || exit 3; shift\n"
        "registered=$(complete -p quorvane) || exit 4\n"
        "[[ $registered =~ -F\\ ([^ ]+) ]] || exit 5\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
        "\"${BASH_REMATCH[1]}\" quorvane \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    QStringList arguments{QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"), call,
                          QStringLiteral("bash"), script};
    QString program = QStringLiteral("bash");
    if (!runner.isEmpty()) {
        arguments = runner.mid(1) + QStringList{program} + arguments;
        program = runner.front();
    }
    const Outcome run = Execute(program, arguments + words, directory);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    QStringList offered = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered.join(QLatin1Char(' ')).toStdString();
}

QString WriteScript(const QTemporaryDir& dir, const QString& text)
{
    const QString path = dir.filePath(QStringLiteral("quorvane-completion"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

TEST(Completion, OffersEveryOption)
{
    QStringList longNames;
    QStringList allNames;
    for (const cli::OptionEntry& option : cli::OptionTable()) {
        longNames << QStringLiteral("--") + Q(option.name);
        allNames << QStringLiteral("--") + Q(option.name);
        for (const std::string& alias : option.aliases)
            allNames << QStringLiteral("-") + Q(alias);
    }
    longNames.sort();
    allNames.sort();
    const std::string longOffer = longNames.join(QLatin1Char(' ')).toStdString();
    const std::string allOffer = allNames.join(QLatin1Char(' ')).toStdString();
    const QString script = QStringLiteral(QUORVANE_COMPLETION);
    EXPECT_EQ(Complete(script, {QStringLiteral("quorvane"), QStringLiteral("--")}), longOffer);
    EXPECT_EQ(Complete(script, {QStringLiteral("quorvane"), QString()}), allOffer);
    // After a flag, and after an option's value, options again.
    EXPECT_EQ(Complete(script, {QStringLiteral("quorvane"), QStringLiteral("--help"), QStringLiteral("--")}),
              longOffer);
    EXPECT_EQ(Complete(script, {QStringLiteral("quorvane"), QStringLiteral("--seed"), QStringLiteral("7"),
                                QStringLiteral("--")}),
              longOffer);
}

TEST(Completion, OffersPngFilesAndFoldersForPictureOptionsNamedWordsAndNothingForOtherValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.png", "b.txt", "C.PNG", "a.png.txt"})
        QFile(dir.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shots")));
    const QString script = QStringLiteral(QUORVANE_COMPLETION);

    int pictureOptions = 0;
    int wordOptions = 0;
    for (const cli::OptionEntry& option : cli::OptionTable()) {
        if (option.metavar.empty())
            continue;
        const QString name = QStringLiteral("--") + Q(option.name);
        SCOPED_TRACE(name.toStdString());
        const std::string spaced = Complete(script, {QStringLiteral("quorvane"), name, QString()}, dir.path());
        if (option.kind == cli::ValueKind::File) {
            ++pictureOptions;
            const std::string pictures = "C.PNG a.png shots";
            EXPECT_EQ(spaced, pictures);
            // --name=value reaches the function as three words; -name as the
            // parser takes it.
            EXPECT_EQ(Complete(script, {QStringLiteral("quorvane"), name, QStringLiteral("=")}, dir.path()),
                      pictures);
            EXPECT_EQ(Complete(script, {QStringLiteral("quorvane"), name, QStringLiteral("="), QStringLiteral("a")},
                               dir.path()),
                      "a.png");
            EXPECT_EQ(Complete(script, {QStringLiteral("quorvane"), QStringLiteral("-") + Q(option.name),
                                        QStringLiteral("s")},
                               dir.path()),
                      "shots");
        } else if (!option.words.empty()) {
            // The words the option names, such as --square's auto, also
            // after = and from their first letter.
            ++wordOptions;
            std::string words;
            for (const std::string& word : option.words)
                words += (words.empty() ? "" : " ") + word;
            EXPECT_EQ(spaced, words);
            EXPECT_EQ(Complete(script, {QStringLiteral("quorvane"), name, QStringLiteral("=")}, dir.path()), words);
            EXPECT_EQ(Complete(script, {QStringLiteral("quorvane"), name, Q(option.words.front().substr(0, 1))},
                               dir.path()),
                      option.words.front());
        } else if (option.kind != cli::ValueKind::ScreenName) {
            EXPECT_EQ(spaced, "");
        }
    }
    EXPECT_GT(pictureOptions, 0);
    EXPECT_GT(wordOptions, 0);
}

// Monitor names come from xrandr on the display the shell has: here a
// virtual one from xvfb-run, whose only monitor is called "screen". The
// table's screen options are used, or a stand-in while it has none.
TEST(Completion, OffersTheDisplaysMonitorNamesForScreenOptions)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
        GTEST_SKIP() << "xvfb-run and xrandr are needed";
    std::vector<cli::OptionEntry> table = cli::OptionTable();
    QStringList screenOptions;
    for (const cli::OptionEntry& option : table)
        if (option.kind == cli::ValueKind::ScreenName)
            screenOptions << QStringLiteral("--") + Q(option.name);
    if (screenOptions.isEmpty()) {
        table.push_back({.name = "screen", .metavar = "NAME", .kind = cli::ValueKind::ScreenName});
        screenOptions << QStringLiteral("--screen");
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = WriteScript(dir, Q(cli::BashCompletion(table)));
    // xvfb-run starts a server on a free display, runs bash there and stops it.
    const QStringList onXvfb{xvfbRun, QStringLiteral("-a"), QStringLiteral("-s"),
                             QStringLiteral("-screen 0 640x480x24 -nolisten tcp")};
    for (const QString& option : screenOptions) {
        SCOPED_TRACE(option.toStdString());
        QStringList words{QStringLiteral("quorvane"), option, QStringLiteral("s")};
        EXPECT_EQ(Complete(script, words, dir.path(), onXvfb), "screen");
        words.last() = QStringLiteral("x");
        EXPECT_EQ(Complete(script, words, dir.path(), onXvfb), "");
    }
}

}  // namespace
