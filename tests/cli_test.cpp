// The program as a user runs it: the built executable as a process, and
// the window driven on the offscreen platform.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "Unit1.h"
#include "finish.h"
#include "window.h"
#include "quitsignals.h"
#include "picture.h"
#include "render.h"

namespace {

constexpr int ProcessTimeoutMs = 60000;
// A small window keeps a whole run of the mice to a few seconds.
const QSize SmallWindow(200, 160);
const view::Size SmallClient{200, 160};

// A picture as the toolkit's image, to compare with one it read.
QImage ToImage(const view::Bitmap& bitmap)
{
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        std::copy(bitmap.Row(y), bitmap.Row(y) + bitmap.Width(), reinterpret_cast<QRgb*>(image.scanLine(y)));
    return image;
}

struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

QProcessEnvironment Environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

Outcome Quorvane(const QStringList& args, const QProcessEnvironment& env = Environment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORVANE_EXE), args);
    Outcome o;
    if (!p.waitForFinished(ProcessTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "quorvane " << args.join(QLatin1Char(' ')).toStdString() << " did not end";
        return o;
    }
    o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every test that starts a process belongs to this fixture: ctest runs the
// Cli tests and the in-process window tests as separate processes, because
// ThreadSanitizer stops seeing a thread's locks once it has started a
// process through QProcess (see tests/CMakeLists.txt).
class Cli : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString In(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QStringList Entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
};

TEST_F(Cli, RenderIsTheSameRunAsTheWindowWouldMake)
{
    // Run twice with one seed, the file's bytes are the same; its picture
    // is the one the run for that client size gives in this process.
    const QStringList args = {QStringLiteral("--size"), QStringLiteral("300x200"), QStringLiteral("--seed"),
                              QStringLiteral("9"), QStringLiteral("--scale"), QStringLiteral("2")};
    const Outcome first = Quorvane(QStringList{QStringLiteral("--render"), In("a.png")} + args);
    const Outcome second = Quorvane(QStringList{QStringLiteral("--render"), In("b.png")} + args);
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    ASSERT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_TRUE(first.out.isEmpty());
    EXPECT_TRUE(first.err.isEmpty());
    const QByteArray bytes = Contents(In("a.png"));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes, Contents(In("b.png")));

    maze::DefaultRandom seeded{9};
    const mice::Run run = cli::RunToEnd({300, 200}, seeded);
    EXPECT_EQ(QImage::fromData(bytes, "png").convertToFormat(QImage::Format_RGB32),
              ToImage(cli::Picture(run.grid, run.mice, 2)));
}

TEST_F(Cli, DifferentSeedsGiveDifferentPictures)
{
    const Outcome a = Quorvane({QStringLiteral("--render"), In("a.png"), QStringLiteral("--seed"), QStringLiteral("1")});
    const Outcome b = Quorvane({QStringLiteral("--render"), In("b.png"), QStringLiteral("--seed"), QStringLiteral("2")});
    ASSERT_EQ(a.status, 0) << a.err.toStdString();
    ASSERT_EQ(b.status, 0) << b.err.toStdString();
    const QImage pa(In("a.png"), "png");
    const QImage pb(In("b.png"), "png");
    ASSERT_FALSE(pa.isNull());
    EXPECT_EQ(pa.size(), pb.size());
    EXPECT_NE(pa, pb);
}

TEST_F(Cli, RenderNeedsNoDisplay)
{
    // A platform that cannot start here: any GUI application object would
    // abort the program.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const Outcome o = Quorvane({QStringLiteral("--render"), In("a.png"), QStringLiteral("--size"),
                           QStringLiteral("200x160")},
                          env);
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_FALSE(QImage(In("a.png"), "png").isNull());
}

// Where no window can open, the program says what is missing in one line
// and ends with status 2 instead of aborting in the toolkit; the same for
// drawing into another window without X11.
TEST_F(Cli, WithoutADisplayItSaysWhatIsMissing)
{
    const struct {
        const char* name;
        QStringList args;
        std::map<QString, QString> env;   // set; DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset first
        const char* says;
    } cases[] = {
        {"nothing set", {}, {}, "cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"a display that does not answer", {}, {{"DISPLAY", ":4242"}},
         "cannot open a window: the X display ':4242' does not answer"},
        {"an unknown platform", {"--window", "200x160"}, {{"QT_QPA_PLATFORM", "nosuchthing"}},
         "cannot open a window: QT_QPA_PLATFORM names the unknown platform 'nosuchthing'"},
        {"hosting without a display", {"--root"}, {}, "--root draws into an X11 window, but DISPLAY is not set"},
        {"hosting off X11", {"--window-id", "0x200007"}, {{"QT_QPA_PLATFORM", "offscreen"}},
         "--window-id draws into an X11 window, but QT_QPA_PLATFORM is 'offscreen'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            env.remove(QLatin1String(name));
        for (const auto& [name, value] : c.env)
            env.insert(name, value);
        const Outcome o = Quorvane(c.args, env);
        EXPECT_EQ(o.status, cli::ExitUsage) << o.err.toStdString();
        EXPECT_TRUE(o.err.startsWith(QByteArray("quorvane: ") + c.says)) << o.err.toStdString();
        const bool hosting =
            c.args.contains(QStringLiteral("--root")) || c.args.contains(QStringLiteral("--window-id"));
        EXPECT_EQ(o.err.contains("(--render needs no display)\n"), !hosting) << o.err.toStdString();
        EXPECT_EQ(o.err.count('\n'), 1) << o.err.toStdString();
        EXPECT_TRUE(o.out.isEmpty());
    }
}

TEST_F(Cli, RenderReplacesAnExistingFile)
{
    QFile old(In("a.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier picture");
    old.close();
    const Outcome o = Quorvane({QStringLiteral("--render"), In("a.png"), QStringLiteral("--size"),
                           QStringLiteral("200x160")});
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_FALSE(QImage(In("a.png"), "png").isNull());
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("a.png")});
}

struct Refused {
    QStringList args;
    const char* says;
};

TEST_F(Cli, BadCommandLinesFailWithStatusTwoBeforeAnyWindow)
{
    // A window opened by mistake would keep the process running past the
    // time limit, so each of these ends at once or fails.
    const QString missing = In("missing/a.png");
    const Refused cases[] = {
        {{QStringLiteral("--frobnicate")}, "unknown option '--frobnicate'"},
        {{QStringLiteral("--seed"), QStringLiteral("x1")}, "--seed expects"},
        {{QStringLiteral("--window"), QStringLiteral("1280")}, "--window expects WIDTHxHEIGHT"},
        {{QStringLiteral("--window"), QStringLiteral("200x160"), QStringLiteral("--save"), missing},
         "--save cannot write"},
        {{QStringLiteral("--save"), missing}, "--save cannot write"},
        {{QStringLiteral("--render"), missing}, "--render cannot write"},
        {{QStringLiteral("--render"), dir.path() + QStringLiteral("/")}, "--render expects"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Outcome o = Quorvane(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.out.isEmpty());
        EXPECT_TRUE(o.err.startsWith("quorvane: ")) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(c.says)) << o.err.toStdString();
        EXPECT_EQ(o.err.count('\n'), 1) << o.err.toStdString();
        EXPECT_TRUE(Entries().isEmpty());
    }
}

TEST_F(Cli, HelpGoesToStandardOutput)
{
    const Outcome o = Quorvane({QStringLiteral("--help")});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.out.contains("--render <FILE.png>")) << o.out.toStdString();
    EXPECT_TRUE(o.err.isEmpty());
}

TEST_F(Cli, SavedWindowPictureEqualsTheRenderedOne)
{
    // With the default square and with another: the picture is the grid
    // at --scale either way, for the grid that square gives.
    std::vector<QSize> sizes;
    for (const QStringList& square : {QStringList{}, QStringList{QStringLiteral("--square"), QStringLiteral("7")}}) {
        SCOPED_TRACE(square.join(QLatin1Char(' ')).toStdString());
        QFile::remove(In("a.png"));
        QFile::remove(In("b.png"));
        // The window stays open after saving, so the process is stopped once
        // the file is there; it appears only whole, by rename.
        QProcess window;
        window.setProcessEnvironment(Environment());
        window.start(QStringLiteral(QUORVANE_EXE), QStringList{QStringLiteral("--window"), QStringLiteral("200x160"),
                                                               QStringLiteral("--seed"), QStringLiteral("5"),
                                                               QStringLiteral("--save"), In("a.png")} +
                                                       square);
        ASSERT_TRUE(window.waitForStarted());
        const QDeadlineTimer deadline(ProcessTimeoutMs);
        while (!QFile::exists(In("a.png")) && !deadline.hasExpired() && window.state() == QProcess::Running)
            QThread::msleep(50);
        const bool ended = window.state() != QProcess::Running;
        window.kill();
        window.waitForFinished();
        ASSERT_FALSE(ended) << "the window closed by itself: " << window.readAllStandardError().toStdString();
        ASSERT_TRUE(QFile::exists(In("a.png"))) << "no picture within the time limit";

        const Outcome o = Quorvane(QStringList{QStringLiteral("--render"), In("b.png"), QStringLiteral("--size"),
                                               QStringLiteral("200x160"), QStringLiteral("--seed"), QStringLiteral("5")} +
                                   square);
        ASSERT_EQ(o.status, 0) << o.err.toStdString();
        EXPECT_EQ(Contents(In("a.png")), Contents(In("b.png")));
        sizes.push_back(QImage(In("a.png"), "png").size());
    }
    // The two squares give grids of different sizes.
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_NE(sizes[0], sizes[1]);
}

// Asked to terminate, the program closes its window as the user would and
// ends with status 0; the run is under way when the signal comes.
TEST_F(Cli, TerminationClosesTheWindow)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const QString picture = In(signal == SIGTERM ? "term.png" : "int.png");
        QProcess window;
        window.setProcessEnvironment(Environment());
        window.start(QStringLiteral(QUORVANE_EXE), {QStringLiteral("--window"), QStringLiteral("200x160"),
                                                    QStringLiteral("--save"), picture});
        ASSERT_TRUE(window.waitForStarted());
        const QDeadlineTimer deadline(ProcessTimeoutMs);
        while (!QFile::exists(picture) && !deadline.hasExpired() && window.state() == QProcess::Running)
            QThread::msleep(50);
        ASSERT_TRUE(QFile::exists(picture)) << window.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(window.processId()), signal);
        ASSERT_TRUE(window.waitForFinished(ProcessTimeoutMs));
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window.exitCode(), 0) << window.readAllStandardError().toStdString();
    }
}

// Processor time a running process has used, in clock ticks, or -1 once
// it is gone.
long CpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's closing parenthesis: state is the
    // first, user and system time the 12th and 13th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

// A run without a window keeps the default actions of the termination
// signals: stopped while it computes, it ends by the signal, not with a
// status that says the picture was written, and leaves no file behind.
TEST_F(Cli, TerminationStopsARenderWithoutAPicture)
{
    const QString picture = In("big.png");
    QProcess render;
    render.setProcessEnvironment(Environment());
    // The largest picture of an 8K client takes seconds to make.
    render.start(QStringLiteral(QUORVANE_EXE), {QStringLiteral("--render"), picture, QStringLiteral("--size"),
                                                QStringLiteral("7680x4320"), QStringLiteral("--scale"),
                                                QStringLiteral("23")});
    ASSERT_TRUE(render.waitForStarted());
    // Well past reading its command line, before it can have finished.
    const long busy = sysconf(_SC_CLK_TCK) / 5;
    const QDeadlineTimer deadline(ProcessTimeoutMs);
    while (render.state() == QProcess::Running && CpuTicks(render.processId()) < busy && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(render.state(), QProcess::Running) << render.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(render.processId()), SIGTERM);
    ASSERT_TRUE(render.waitForFinished(ProcessTimeoutMs));
    EXPECT_EQ(render.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(Entries(), QStringList());
}

// The name of the next file made in the directory `watch` (an inotify
// descriptor) watches, or nothing if none is made within the time limit.
std::optional<std::string> NextCreated(int watch)
{
    alignas(inotify_event) char buffer[4096];
    pollfd ready{watch, POLLIN, 0};
    while (::poll(&ready, 1, ProcessTimeoutMs) == 1) {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        const auto* event = reinterpret_cast<const inotify_event*>(buffer);
        if (event->len > 0)
            return std::string(event->name);
    }
    return std::nullopt;
}

// A termination signal that comes while the picture is being written
// waits until the file is complete or gone. Once it is complete the run has
// done what it was asked: it ends with status 0 and says nothing. A status
// of 128 plus the signal's number always means no picture, and no
// temporary file is ever left.
TEST_F(Cli, TerminationWhileWritingTellsWhetherThePictureIsThere)
{
    const QStringList args = {QStringLiteral("--size"), QStringLiteral("7680x4320"), QStringLiteral("--scale"),
                              QStringLiteral("2"), QStringLiteral("--seed"), QStringLiteral("5")};
    ASSERT_EQ(Quorvane(QStringList{QStringLiteral("--render"), In("whole.png")} + args).status, 0);
    const QByteArray whole = Contents(In("whole.png"));
    ASSERT_FALSE(QImage::fromData(whole, "PNG").isNull());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("stopped")));
    const QString stopped = In("stopped");
    const QString picture = In("stopped/picture.png");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(stopped).constData(), IN_CREATE), 0);
        QProcess render;
        render.setProcessEnvironment(Environment());
        render.start(QStringLiteral(QUORVANE_EXE), QStringList{QStringLiteral("--render"), picture} + args);
        ASSERT_TRUE(render.waitForStarted());
        // The temporary file appears as the writing starts.
        const auto made = NextCreated(watch);
        ::close(watch);
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(made->rfind(".quorvane-", 0), 0u) << *made;
        ::kill(static_cast<pid_t>(render.processId()), signal);
        ASSERT_TRUE(render.waitForFinished(ProcessTimeoutMs));
        const std::string left =
            QDir(stopped).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
        if (render.exitStatus() == QProcess::NormalExit) {
            EXPECT_EQ(render.exitCode(), 0);
            EXPECT_EQ(left, "picture.png");
            EXPECT_EQ(Contents(picture), whole);
        } else {
            EXPECT_EQ(render.exitCode(), signal);
            EXPECT_EQ(left, "");
        }
        EXPECT_TRUE(render.readAllStandardError().isEmpty());
        EXPECT_TRUE(render.readAllStandardOutput().isEmpty());
        QFile::remove(picture);
    }
}

// A monitor asked for by name that is not there is refused before any
// window opens, in one line that lists the monitors there are, and says so
// of those that have no name (the offscreen platform's own screen).
TEST_F(Cli, UnknownScreenIsRefusedNamingTheScreensThereAre)
{
    struct Case {
        const char* platform;
        const char* says;
    };
    const Case cases[] = {
        {"offscreen:configfile=" QUORVANE_SCREENS_DIR "/monitors.json",
         "quorvane: no screen called \"HDMI-1\"; the screens are DP-1, HDMI-2, eDP-1\n"},
        {"offscreen", "quorvane: no screen called \"HDMI-1\": the display's one screen has no name\n"},
        {"offscreen:configfile=" QUORVANE_SCREENS_DIR "/unnamed.json",
         "quorvane: no screen called \"HDMI-1\"; the screens are DP-1 and 2 without a name\n"},
    };
    // A runtime directory of its own keeps the toolkit from complaining
    // about the test environment's on the same standard error.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    for (const Case& c : cases) {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromUtf8(c.platform));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        for (const QStringList& args : {QStringList{QStringLiteral("--screen"), QStringLiteral("HDMI-1")},
                                        QStringList{QStringLiteral("--window"), QStringLiteral("200x160"),
                                                    QStringLiteral("--screen"), QStringLiteral("HDMI-1"),
                                                    QStringLiteral("--save"), In("never.png")}}) {
            SCOPED_TRACE(c.platform);
            SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
            const Outcome o = Quorvane(args, env);
            EXPECT_EQ(o.status, cli::ExitUsage);
            EXPECT_EQ(o.err.toStdString(), c.says);
            EXPECT_TRUE(o.out.isEmpty());
            EXPECT_TRUE(Entries().isEmpty());
        }
    }
}

// Runs the application's event loop until the window closes, or fails
// after the time limit with status -1.
int ExecUntilClosed()
{
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QApplication::exit(-1); });
    limit.start(ProcessTimeoutMs);
    return QApplication::exec();
}

TEST(Window, EscapeClosesItAndTheProgramEndsWithStatusZero)
{
    // Pressed while the start-up waits for the maze, and while the mice run.
    for (const int delay : {0, TForm1::InitInterval + 300}) {
        SCOPED_TRACE(delay);
        maze::DefaultRandom random{1};
        FormWindow window(&random);
        window.ShowFramed(SmallWindow);
        QTimer::singleShot(delay, &window, [&window] { QTest::keyClick(&window, Qt::Key_Escape); });
        EXPECT_EQ(ExecUntilClosed(), 0);
        EXPECT_FALSE(window.isVisible());
        if (delay > 0) {
            EXPECT_GT(window.Form().grid.Size(), 0);
        }
    }
}

TEST(Window, FramedWindowCarvesForItsClientSize)
{
    maze::DefaultRandom random{4};
    FormWindow window(&random);
    const TForm1& form = window.Form();
    window.ShowFramed(SmallWindow);
    EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);
    QSignalSpy finished(&window, &FormWindow::RunFinished);
    ASSERT_TRUE(finished.wait(ProcessTimeoutMs));
    EXPECT_EQ(window.size(), SmallWindow);
    maze::DefaultRandom seeded{4};
    const mice::Run run = cli::RunToEnd(SmallClient, seeded);
    EXPECT_EQ(ToImage(cli::Picture(form.grid, form.mice, 1)), ToImage(cli::Picture(run.grid, run.mice, 1)));
    window.close();
}

// A square size other than the default: the window carves the grid a
// --render of its size and square would, the intro ends at that size, and
// the squares on the screen are that many pixels wide.
TEST(Window, ShowsTheChosenSquareSize)
{
    constexpr int32_t Square = 7;
    maze::DefaultRandom random{4};
    FormWindow window(&random);
    TForm1& form = window.Form();
    form.SetSquare({Square, false});
    window.ShowFramed(SmallWindow);
    QSignalSpy finished(&window, &FormWindow::RunFinished);
    ASSERT_TRUE(finished.wait(ProcessTimeoutMs));
    EXPECT_EQ(form.view.blocksize, Square);
    maze::DefaultRandom seeded{4};
    const mice::Run run = cli::RunToEnd(SmallClient, seeded, Square);
    EXPECT_EQ(ToImage(cli::Picture(form.grid, form.mice, 1)), ToImage(cli::Picture(run.grid, run.mice, 1)));

    // Column 1 is edge, column 2 wall: half-way down, below the title,
    // the blue ends and the black starts Square pixels from the edge
    // square's left side.
    const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const view::Point edge = view::SquareAt(form.grid, form.view, form.grid.CellIndex(1, form.grid.H() / 2));
    const int y = edge.y + Square / 2;
    ASSERT_TRUE(edge.x >= 0 && edge.x + Square < shown.width() && y < shown.height());
    EXPECT_EQ(shown.pixel(edge.x, y), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(edge.x + Square - 1, y), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(edge.x + Square, y), qRgb(0, 0, 0));
    window.close();
}

TEST(Window, SaveFailureAtTheEndIsReportedInTheStatus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sub = dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString path = sub + QStringLiteral("/a.png");

    maze::DefaultRandom random{6};
    FormWindow window(&random);
    int status = 0;
    SaveWhenFinished(window, path.toStdString(), cli::DefaultScale, status);
    window.ShowFramed(SmallWindow);
    // The directory goes away after the check a run starts with.
    ASSERT_TRUE(QDir(sub).removeRecursively());
    QSignalSpy finished(&window, &FormWindow::RunFinished);
    ASSERT_TRUE(finished.wait(ProcessTimeoutMs));
    EXPECT_EQ(status, cli::ExitFailure);
    EXPECT_FALSE(QFile::exists(path));
    window.close();
}

// A looping window saves its first finished picture only: after the
// second run the file still holds the first one, which is the picture of
// the run the seed gives.
TEST(Window, SaveWithLoopKeepsTheFirstPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.png"));
    maze::DefaultRandom random{8};
    FormWindow window(&random);
    TForm1& form = window.Form();
    form.TimerTopi.SetInterval(1);
    form.SetLoop(std::chrono::milliseconds(0));
    int status = 0;
    SaveWhenFinished(window, path.toStdString(), 1, status);
    QSignalSpy finished(&window, &FormWindow::RunFinished);
    window.ShowFramed(SmallWindow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() >= 2; }, ProcessTimeoutMs));
    EXPECT_EQ(status, 0);
    maze::DefaultRandom seeded{8};
    const mice::Run first = cli::RunToEnd(SmallClient, seeded);
    EXPECT_EQ(QImage(path, "png").convertToFormat(QImage::Format_RGB32), ToImage(cli::Picture(first.grid, first.mice, 1)));
    EXPECT_NE(ToImage(cli::Picture(form.grid, form.mice, 1)), ToImage(cli::Picture(first.grid, first.mice, 1)));
    window.close();
}

// A request to quit that comes before anything listens waits for the
// listener, which then hears it once, on the UI thread.
TEST(QuitSignals, AnEarlySignalWaitsForTheListener)
{
    platform::CatchQuitSignals();
    ASSERT_EQ(::raise(SIGHUP), 0);
    int quits = 0;
    platform::QuitSignals listener([&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++quits;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits > 0; }, ProcessTimeoutMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);
}

}  // namespace
