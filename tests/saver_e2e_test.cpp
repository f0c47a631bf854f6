// The program as a screen saver's hack, on a real X server: drawing into a
// window another program made (here the test, through a connection of its
// own), following that window's size and ending with it; started by
// xscreensaver itself, and in the preview pane of its settings dialog;
// ended by a signal at every moment of a run; and looping to new mazes.

#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QRect>
#include <QSize>

#include <gtest/gtest.h>

#include "geometry.h"
#include "grid.h"
#include "process.h"
#include "screen.h"
#include "timing.h"
#include "xsession.h"

namespace {

using namespace harness;
using std::chrono::milliseconds;

constexpr auto ShortPollInterval = 100ms;   // between grabs and questions to the daemon here
constexpr auto QuitLimit = 500ms;       // from a signal or the host's end to the exit
constexpr auto RefuseLimit = 5s;        // a refusal comes before any window

// What the host window shows where nothing has drawn: no colour the maze
// uses, so the picture not covering the host is seen.
constexpr uint32_t HostBackground = 0x808080;

std::string Hex(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
}

std::string DisplayOf(const XSession& x)
{
    for (const std::string& e : x.Environment())
        if (e.starts_with("DISPLAY="))
            return e.substr(8);
    return {};
}

// The final view for any client size from the program's own sizing and
// centring rules; meant for sizes whose grid fits the client.
Layout LayoutFor(QSize client)
{
    const maze::GridSize grid = maze::SizeFor(client.width(), client.height());
    const int columns = grid.totc + 2;
    const int rows = grid.totr + 2;
    return {client, view::CentredOffset(client.width(), columns, Square),
            view::CentredOffset(client.height(), rows, Square), columns, rows};
}

// The final view without a title: no pixel of any colour but the maze's
// (a title, or the host showing through), and the maze as in a window.
Faults UntitledViewFaults(const QImage& picture, const Layout& layout)
{
    const QRect foreign = ForeignBox(picture);
    if (!foreign.isEmpty()) {
        Faults faults;
        faults.Add("pixels the maze never paints within " + At(foreign.left(), foreign.top()) + " size " +
                   std::to_string(foreign.width()) + " x " + std::to_string(foreign.height()));
        return faults;
    }
    return FinalViewFaults(picture, layout, Title::Hidden);
}

// Walls ('#') and everything else ('.') of the layout's squares: one maze
// tells itself from another by this, whatever the mice have painted.
std::string WallMap(const QImage& picture, const Layout& layout)
{
    std::string map;
    for (int r = 1; r <= layout.rows; ++r)
        for (int c = 1; c <= layout.columns; ++c) {
            const QRect square = layout.SquareRect(c, r);
            map += PaintOf(PixelAt(picture, square.center().x(), square.center().y())) == Paint::Wall ? '#' : '.';
        }
    return map;
}

// Grabs the screen until the `layout.screen` of it at `origin` shows the
// untitled final view of `layout` (with a mouse out if `running`), or the
// timeout passes. Returns the last grab, cut to that size; `faults` tells
// what was still wrong with it.
QImage AwaitUntitledView(XSession& x, const Layout& layout, Faults& faults, bool running = false,
                         Clock::duration timeout = SettleTimeout, QPoint origin = {0, 0})
{
    return GrabUntil(x, QRect(origin, layout.screen), Clock::now() + timeout, ShortPollInterval,
                     [&](const QImage& picture) {
                         faults = UntitledViewFaults(picture, layout);
                         if (faults.None() && running && CountSquares(picture, layout, Paint::Head) == 0)
                             faults.Add("no mouse is running");
                         return faults.None();
                     });
}

// A plain X window of the test's own at the screen's top-left corner, out of
// the window manager's hands (override-redirect), as a screen saver's is.
class HostWindow {
public:
    HostWindow(const std::string& display, QSize size)
    {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const uint32_t values[] = {HostBackground, 1};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0,
                          static_cast<uint16_t>(size.width()), static_cast<uint16_t>(size.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, window_);
        Sync();
    }
    ~HostWindow() { xcb_disconnect(connection_); }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool Ready() const { return window_ != 0 && !xcb_connection_has_error(connection_); }
    uint32_t Id() const { return window_; }

    void Resize(QSize size)
    {
        const uint32_t values[] = {static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height())};
        xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        Sync();
    }
    void Destroy()
    {
        xcb_destroy_window(connection_, window_);
        Sync();
    }

private:
    // A round trip: the server has acted on every request sent before.
    void Sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

bool ExitedWithZero(const std::optional<int>& status)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// What the program said on standard error and standard output.
std::string ProgramLog(const XSession& x)
{
    return ReadFile(x.Dir() / "program.log");
}

class Saver : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* needed : {"Xvfb", "openbox", "import"})
            if (FindProgram(needed).empty())
                GTEST_SKIP() << needed << " is not installed; the end-to-end tests need Xvfb and openbox";
    }
};

// The ways to name the host window. Each time the maze fills the host at
// the host's size, smaller than the screen, without the title; the end of
// the host ends the program at once with status 0.
TEST_F(Saver, DrawsIntoTheHostAtItsSizeAndEndsWithIt)
{
    const QSize hostSize(480, 360);
    const Layout layout = LayoutFor(hostSize);
    struct Way {
        const char* name;
        std::vector<std::string> args;
        bool saverVariable;   // the id in XSCREENSAVER_WINDOW, else on the command line
        bool hex;
        bool decoy;           // XSCREENSAVER_WINDOW names another window, hidden below the host
    };
    const Way ways[] = {
        {"XSCREENSAVER_WINDOW in decimal, --root", {"--root"}, true, false, false},
        {"XSCREENSAVER_WINDOW in hex, -root", {"-root"}, true, true, false},
        {"--window-id in hex", {"--window-id"}, false, true, false},
        // As xscreensaver's settings start a preview: the id is the window.
        {"--root --window-id, XSCREENSAVER_WINDOW elsewhere", {"--root", "--window-id"}, false, true, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        XSession x(Small.screen);
        ASSERT_TRUE(x.Ready()) << x.Error();
        std::optional<HostWindow> decoy;
        if (way.decoy) {
            decoy.emplace(DisplayOf(x), hostSize);
            ASSERT_TRUE(decoy->Ready());
        }
        HostWindow host(DisplayOf(x), hostSize);
        ASSERT_TRUE(host.Ready());
        const std::string id = way.hex ? Hex(host.Id()) : std::to_string(host.Id());
        std::vector<std::string> args = way.args;
        std::vector<std::string> env;
        if (way.saverVariable)
            env.push_back("XSCREENSAVER_WINDOW=" + id);
        else
            args.push_back(id);
        if (decoy)
            env.push_back("XSCREENSAVER_WINDOW=" + Hex(decoy->Id()));
        ASSERT_TRUE(x.Launch(args, env)) << x.Error();

        Faults faults;
        const QImage picture = AwaitUntitledView(x, layout, faults, true);
        ASSERT_FALSE(picture.isNull()) << x.Error();
        EXPECT_TRUE(faults.None()) << faults.Text();
        ASSERT_FALSE(x.Program().Wait(0ms)) << "the program has ended";

        host.Destroy();
        const auto destroyed = Clock::now();
        const auto status = x.Program().Wait(QuitLimit);
        EXPECT_TRUE(ExitedWithZero(status)) << (status ? DescribeStatus(*status) : "still running");
        Report("ended after the host", Clock::now() - destroyed);
        EXPECT_EQ(ProgramLog(x).find("rror"), std::string::npos) << ProgramLog(x);
    }
}

// Without XSCREENSAVER_WINDOW, --root draws on the whole screen, below any
// other window, without the title.
TEST_F(Saver, RootWithoutASaverWindowCoversTheScreen)
{
    XSession x(Small.screen);
    ASSERT_TRUE(x.Ready()) << x.Error();
    ASSERT_TRUE(x.Launch({"--root"})) << x.Error();
    Faults faults;
    ASSERT_FALSE(AwaitUntitledView(x, Small, faults, true).isNull()) << x.Error();
    EXPECT_TRUE(faults.None()) << faults.Text();
    ASSERT_EQ(::kill(x.Program().Pid(), SIGTERM), 0);
    const auto status = x.Program().Wait(QuitLimit);
    EXPECT_TRUE(ExitedWithZero(status)) << (status ? DescribeStatus(*status) : "still running");
}

// The picture follows the host's size: when the host grows while the mice
// run, the current view is repainted at once at the new size (the maze
// where it was, white around it), and the next maze is carved for it.
TEST_F(Saver, FollowsTheHostsSize)
{
    const Layout before = LayoutFor(QSize(400, 300));
    XSession x(Small.screen);
    ASSERT_TRUE(x.Ready()) << x.Error();
    HostWindow host(DisplayOf(x), before.screen);
    ASSERT_TRUE(host.Ready());
    ASSERT_TRUE(x.Launch({"--window-id", Hex(host.Id()), "--loop", "0"})) << x.Error();
    Faults faults;
    ASSERT_FALSE(AwaitUntitledView(x, before, faults, true).isNull()) << x.Error();
    ASSERT_TRUE(faults.None()) << faults.Text();

    host.Resize(Small.screen);
    const auto resized = Clock::now();
    const QRect grown(before.screen.width(), 0, Small.screen.width() - before.screen.width(), Small.screen.height());
    bool repainted = false;
    while (!repainted && Clock::now() < resized + SettleTimeout) {
        const QImage screen = x.Grab();
        ASSERT_FALSE(screen.isNull()) << x.Error();
        const QImage old = screen.copy(QRect(QPoint(0, 0), before.screen));
        repainted = UntitledViewFaults(old, before).None() && !Shows(screen, grown, Paint::Wall) &&
                    !Shows(screen, grown, Paint::Foreign);
    }
    EXPECT_TRUE(repainted) << "the grown part of the host was not painted white around the old view";
    Report("repainted at the new size after", Clock::now() - resized);

    const QImage after = AwaitUntitledView(x, Small, faults, false, RunTimeout);
    ASSERT_FALSE(after.isNull()) << x.Error();
    EXPECT_TRUE(faults.None()) << faults.Text();
    Report("the new size's maze after", Clock::now() - resized);
}

// With a square size of its own the hosted picture settles at squares of
// that size, centred in the host for the grid the size gives, and nothing
// is drawn outside the host.
TEST_F(Saver, DrawsTheChosenSquareSizeIntoTheHost)
{
    constexpr int Chosen = 7;
    const QSize hostSize(400, 300);
    XSession x(Small.screen);
    ASSERT_TRUE(x.Ready()) << x.Error();
    HostWindow host(DisplayOf(x), hostSize);
    ASSERT_TRUE(host.Ready());
    const QImage empty = x.Grab();
    ASSERT_FALSE(empty.isNull()) << x.Error();
    ASSERT_TRUE(x.Launch({"--window-id", Hex(host.Id()), "--square", std::to_string(Chosen)})) << x.Error();

    const maze::GridSize grid = maze::SizeFor(hostSize.width(), hostSize.height(), maze::SizingBlockFor(Chosen));
    const QPoint origin(view::CentredOffset(hostSize.width(), grid.totc + 2, Chosen),
                        view::CentredOffset(hostSize.height(), grid.totr + 2, Chosen));
    const QRect maze(origin, QSize((grid.totc + 2) * Chosen, (grid.totr + 2) * Chosen));
    std::optional<Lattice> lattice;
    const QImage shown = GrabUntil(x, QRect(QPoint(0, 0), Small.screen), Clock::now() + SettleTimeout,
                                   ShortPollInterval, [&](const QImage& picture) {
                                       lattice = FindLattice(picture, maze);
                                       return lattice && lattice->size == Chosen;
                                   });
    ASSERT_FALSE(shown.isNull()) << x.Error();
    ASSERT_TRUE(lattice) << "no square size could be read from the host";
    EXPECT_EQ(lattice->size, Chosen);
    EXPECT_EQ(Mod(lattice->x - origin.x(), Chosen), 0);
    EXPECT_EQ(Mod(lattice->y - origin.y(), Chosen), 0);
    EXPECT_EQ(PaintOf(PixelAt(shown, origin.x(), origin.y())), Paint::Edge);
    EXPECT_EQ(PaintOf(PixelAt(shown, origin.x() + Chosen, origin.y() + Chosen)), Paint::Wall);
    for (int y = 0; y < shown.height(); ++y)
        for (int x0 = 0; x0 < shown.width(); ++x0)
            if (!QRect(QPoint(0, 0), hostSize).contains(x0, y) && PixelAt(shown, x0, y) != PixelAt(empty, x0, y))
                FAIL() << "drawn outside the host at " << At(x0, y);
}

// Refused at once, with one line and status 2: a window that does not
// exist (never made, or gone), an id that is none, and hosting where the
// toolkit is not on X11.
TEST_F(Saver, RefusesWindowsItCannotDrawInto)
{
    XSession x(Small.screen);
    ASSERT_TRUE(x.Ready()) << x.Error();
    uint32_t gone = 0;
    {
        HostWindow host(DisplayOf(x), QSize(100, 100));
        ASSERT_TRUE(host.Ready());
        gone = host.Id();
        host.Destroy();
    }
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* says;
    } cases[] = {
        {"no such window", {"--window-id", "0x7fffff0"}, {}, "--window-id: no window 0x7fffff0"},
        {"a destroyed window", {"--window-id", std::to_string(gone)}, {}, "--window-id: no window"},
        {"XSCREENSAVER_WINDOW of no window", {"--root"}, {"XSCREENSAVER_WINDOW=" + Hex(gone)}, "--root: no window"},
        {"XSCREENSAVER_WINDOW not an id", {"-root"}, {"XSCREENSAVER_WINDOW=window"},
         "XSCREENSAVER_WINDOW is not a window id: 'window'"},
        // The session names xcb; env puts another name first.
        {"the toolkit on Wayland", {"QT_QPA_PLATFORM=wayland", QUORVANE_EXE, "--root"}, {},
         "--root draws into an X11 window, but QT_QPA_PLATFORM is 'wayland'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool viaEnv = c.args.front().find('=') != std::string::npos;
        ASSERT_TRUE(viaEnv ? x.Launch(FindProgram("env"), c.args, c.env) : x.Launch(c.args, c.env)) << x.Error();
        const auto status = x.Program().Wait(RefuseLimit);
        ASSERT_TRUE(status) << "still running";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << DescribeStatus(*status);
        const std::string log = ProgramLog(x);
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        EXPECT_EQ(log.rfind("quorvane: ", 0), 0u) << log;
        std::filesystem::remove(x.Dir() / "program.log");
    }
}

// ---------------------------------------------------------------------------
// xscreensaver itself. It runs no hack as root, so as root the daemon and
// the settings dialog run as nobody with a home of their own; as another
// user, as that user.

// The processes of the program under test on `display`: other tests may
// run it elsewhere at the same time.
std::vector<pid_t> ProgramProcesses(const std::string& display, const fs::path& executable)
{
    std::vector<pid_t> pids;
    std::error_code ignored;
    const fs::path program = fs::canonical(executable, ignored);
    // xscreensaver names the screen too: ":5.0" for ":5".
    const std::string variables[] = {"\nDISPLAY=" + display + "\n", "\nDISPLAY=" + display + ".0\n"};
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code unreadable;
        if (fs::read_symlink(entry.path() / "exe", unreadable) != program || unreadable)
            continue;
        std::string environment = ReadFile(entry.path() / "environ");
        std::replace(environment.begin(), environment.end(), '\0', '\n');
        environment = "\n" + environment;
        if (std::any_of(std::begin(variables), std::end(variables),
                        [&](const std::string& v) { return environment.find(v) != std::string::npos; }))
            pids.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return pids;
}

// A zombie or a process on its way out still has its /proc entry for a
// moment; only running ones count.
size_t RunningPrograms(const std::string& display, const fs::path& executable)
{
    size_t running = 0;
    for (const pid_t pid : ProgramProcesses(display, executable)) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string field;
        for (int i = 0; i < 3 && stat >> field; ++i) {
        }
        running += field != "Z" && field != "X";
    }
    return running;
}

// An unprivileged user's xscreensaver: a home of its own, empty at first,
// the command on its PATH as `quorvane` (as the package installs it), and
// the daemon and the settings dialog run as that user.
class XScreenSaver {
public:
    explicit XScreenSaver(XSession& x) : x_(x)
    {
        home_ = x.Dir().parent_path() / (x.Dir().filename().string() + "-saver");
        fs::create_directories(home_ / "run");
        fs::create_directories(home_ / "bin");
        // The command finds the program proper at the same place relative
        // to itself as in the build tree. The user the daemon runs as may
        // not reach the build tree (a checkout inside a private directory):
        // it gets a copy of both; another user runs the build's own.
        launcher_ = home_ / "bin" / "quorvane";
        program_ = QUORVANE_PROGRAM;
        std::error_code failed;
        if (::geteuid() == 0) {
            const fs::path launcher(QUORVANE_EXE);
            program_ = (launcher_.parent_path() / fs::relative(QUORVANE_PROGRAM, launcher.parent_path()))
                           .lexically_normal();
            fs::create_directories(program_.parent_path(), failed);
            fs::copy_file(QUORVANE_EXE, launcher_, fs::copy_options::overwrite_existing, failed);
            if (!failed)
                fs::copy_file(QUORVANE_PROGRAM, program_, fs::copy_options::overwrite_existing, failed);
        } else {
            fs::create_symlink(QUORVANE_EXE, launcher_, failed);
        }
        if (failed) {
            error_ = "cannot put the program on xscreensaver's PATH: " + failed.message();
            return;
        }
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) {
                error_ = "there is no user nobody to run xscreensaver as";
                return;
            }
            std::vector<fs::path> owned{home_};
            for (const auto& entry : fs::recursive_directory_iterator(home_))
                owned.push_back(entry.path());
            for (const fs::path& p : owned)
                if (::chown(p.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                    error_ = "cannot hand " + p.string() + " to nobody";
            fs::permissions(home_ / "run", fs::perms::owner_all);
            user_ = {nobody->pw_uid, nobody->pw_gid};
            as_ = {"runuser", "-u", "nobody", "--"};
        }
    }
    ~XScreenSaver()
    {
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }
    XScreenSaver(const XScreenSaver&) = delete;
    XScreenSaver& operator=(const XScreenSaver&) = delete;

    const std::string& Error() const { return error_; }
    const fs::path& Home() const { return home_; }
    // The command xscreensaver starts, and the program it runs.
    const fs::path& Launcher() const { return launcher_; }
    const fs::path& Program() const { return program_; }

    // Writes the user's ~/.xscreensaver.
    void WritePreferences(const std::string& text)
    {
        const fs::path file = home_ / ".xscreensaver";
        std::ofstream(file) << text;
        if (user_ && ::chown(file.c_str(), user_->first, user_->second) != 0)
            error_ = "cannot hand " + file.string() + " to nobody";
    }

    // Runs a shell command line as the user, in the home, as a user types it.
    ToolResult Shell(const std::string& line)
    {
        return x_.Run(Command({"sh", "-c", "cd && " + line}));
    }

    // Starts the daemon and waits until it answers commands.
    bool StartDaemon()
    {
        if (!error_.empty())
            return false;
        if (!x_.Spawn("xscreensaver", Command({"xscreensaver", "-no-splash", "-verbose"}))) {
            error_ = x_.Error();
            return false;
        }
        const auto deadline = Clock::now() + StartTimeout;
        while (!x_.Run(Command({"xscreensaver-command", "-version"})).ok) {
            if (Clock::now() >= deadline) {
                error_ = "xscreensaver does not answer";
                return false;
            }
            std::this_thread::sleep_for(ShortPollInterval);
        }
        return true;
    }

    ToolResult Order(const std::string& order) { return x_.Run(Command({"xscreensaver-command", order})); }

    // Starts the settings dialog with every process it starts traced (by
    // exit only), so that how its previews end can be read from `trace`.
    Process* StartSettings(const std::string& name, const fs::path& trace)
    {
        Process* settings = x_.Spawn(name, Command({"strace", "-f", "--seccomp-bpf", "-e", "trace=exit_group", "-o",
                                                    trace.string(), "xscreensaver-settings"}));
        if (!settings)
            error_ = x_.Error();
        return settings;
    }

private:
    // The daemon and its commands see its home, directories of its own and
    // the program on PATH.
    std::vector<std::string> Command(const std::vector<std::string>& argv) const
    {
        std::vector<std::string> command = as_;
        command.insert(command.end(), {"env", "HOME=" + home_.string(), "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
                                       "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                       "XDG_CACHE_HOME=" + (home_ / "cache").string(),
                                       "PATH=" + (home_ / "bin").string() + ":/usr/local/bin:/usr/bin:/bin"});
        command.insert(command.end(), argv.begin(), argv.end());
        return command;
    }

    XSession& x_;
    fs::path home_;
    fs::path launcher_;
    fs::path program_;
    std::optional<std::pair<uid_t, gid_t>> user_;
    std::vector<std::string> as_;
    std::string error_;
};

// Activated, xscreensaver starts the program once on its window, which
// covers the screen; the maze fills it, and the one process keeps running.
// Deactivated, the program ends.
TEST_F(Saver, XScreenSaverRunsItFullScreen)
{
    for (const char* needed : {"xscreensaver", "xscreensaver-command", "runuser"})
        if (FindProgram(needed).empty())
            GTEST_SKIP() << needed << " is not installed";
    SessionOptions options;
    options.screen = Small.screen;
    options.windowManager = false;
    XSession x(options);
    ASSERT_TRUE(x.Ready()) << x.Error();
    const std::string display = DisplayOf(x);
    XScreenSaver saver(x);
    saver.WritePreferences("mode: one\n"
                           "selected: 0\n"
                           "timeout: 1:00:00\n"
                           "lock: False\n"
                           "fade: False\n"
                           "unfade: False\n"
                           "splash: False\n"
                           "programs: " + saver.Launcher().string() + " --root\n");
    ASSERT_TRUE(saver.StartDaemon()) << saver.Error() << x.Logs();

    ASSERT_TRUE(saver.Order("-activate").ok) << x.Logs();
    const auto activated = Clock::now();
    Faults faults;
    const QImage picture = AwaitUntitledView(x, Small, faults);
    ASSERT_FALSE(picture.isNull()) << x.Error();
    EXPECT_TRUE(faults.None()) << faults.Text() << x.Logs();
    Report("the maze on the saver's window after", Clock::now() - activated);
    // Still one a while later: a hack that failed would be started anew.
    EXPECT_EQ(RunningPrograms(display, saver.Program()), 1u);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(RunningPrograms(display, saver.Program()), 1u);

    ASSERT_TRUE(saver.Order("-deactivate").ok) << x.Logs();
    const auto deactivated = Clock::now();
    WaitFor(deactivated + StartTimeout, 10ms, [&] { return RunningPrograms(display, saver.Program()) == 0; });
    EXPECT_EQ(RunningPrograms(display, saver.Program()), 0u) << x.Logs();
    Report("ended after the deactivation", Clock::now() - deactivated);
}

// The command line of a running process, one argument an element.
std::vector<std::string> CommandLine(pid_t pid)
{
    const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\0', start);
        args.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return args;
}

// Waits for the one running instance of the program on `display`; its pid,
// or none at the deadline.
std::optional<pid_t> AwaitProgram(const std::string& display, const fs::path& executable,
                                  Clock::time_point deadline)
{
    std::optional<pid_t> found;
    WaitFor(deadline, ShortPollInterval, [&] {
        const std::vector<pid_t> pids = ProgramProcesses(display, executable);
        if (pids.size() == 1 && RunningPrograms(display, executable) == 1)
            found = pids.front();
        return found.has_value();
    });
    return found;
}

// Where window `id` lies on the screen of `display`; empty if it does not
// exist.
QRect WindowOnScreen(const std::string& display, uint32_t id)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    QRect rect;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
        xcb_translate_coordinates_reply_t* origin =
            xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr);
        if (geometry && origin)
            rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(origin);
    }
    xcb_disconnect(connection);
    return rect;
}

// How process `pid` ended, as strace's `trace` of its parent tells it
// ("exited with 0", "killed by SIGKILL"); empty while it has not.
std::string TracedEnd(const fs::path& trace, pid_t pid)
{
    // Each line starts with the pid, padded to a width of its own.
    std::istringstream lines(ReadFile(trace));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        pid_t of = 0;
        std::string marker;
        if (!(fields >> of >> marker) || of != pid || marker != "+++" || !line.ends_with(" +++"))
            continue;
        const size_t start = line.find("+++") + 4;
        return line.substr(start, line.size() - start - 4);
    }
    return {};
}

// xscreensaver's settings dialog, as a new user meets it: a home without
// ~/.xscreensaver, the README's one command that makes Quorvane the only
// screen saver, then xscreensaver-settings. Its preview pane runs the
// program with --root and --window-id and shows the maze being painted;
// closing the dialog, and in a second run choosing another hack in the
// list, ends the program with status 0.
TEST_F(Saver, XScreenSaverSettingsPreviewsIt)
{
    for (const char* needed : {"xscreensaver", "xscreensaver-settings", "xscreensaver-command", "runuser", "strace"})
        if (FindProgram(needed).empty())
            GTEST_SKIP() << needed << " is not installed";
    XSession x(FullHd.screen);
    ASSERT_TRUE(x.Ready()) << x.Error();
    const std::string display = DisplayOf(x);
    XScreenSaver saver(x);
    ASSERT_TRUE(saver.Error().empty()) << saver.Error();
    ASSERT_FALSE(fs::exists(saver.Home() / ".xscreensaver"));
    // README, Screen saver: the command for a user without ~/.xscreensaver.
    const ToolResult written =
        saver.Shell("printf '%s\\n' 'mode: one' 'selected: 0' 'programs: quorvane --root' > ~/.xscreensaver");
    ASSERT_TRUE(written.ok) << written.error;
    ASSERT_TRUE(saver.StartDaemon()) << saver.Error() << x.Logs();

    // Each run: the dialog opens on Quorvane and previews it; then the
    // preview is ended one way, and the program must exit with status 0.
    const struct {
        const char* name;
        bool close;   // close the dialog, else click another hack in the list
    } runs[] = {{"closing the dialog", true}, {"choosing another hack", false}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const fs::path trace = saver.Home() / (std::string(run.close ? "close" : "switch") + ".trace");
        Process* settings = saver.StartSettings(run.close ? "settings-close" : "settings-switch", trace);
        ASSERT_NE(settings, nullptr) << saver.Error();
        const auto started = Clock::now();
        // The dialog starts a preview half a second after it settles on a
        // hack, and GTK's start is slow on a busy machine.
        const std::optional<pid_t> pid = AwaitProgram(display, saver.Program(), started + 3 * SettleTimeout);
        ASSERT_TRUE(pid) << "no preview started\n" << x.Logs();
        const std::vector<std::string> args = CommandLine(*pid);
        ASSERT_EQ(args.size(), 4u) << testing::PrintToString(args);
        EXPECT_EQ(args[1], "--root");
        EXPECT_EQ(args[2], "--window-id");
        const auto id = static_cast<uint32_t>(std::strtoul(args[3].c_str(), nullptr, 0));
        const QRect pane = WindowOnScreen(display, id);
        ASSERT_FALSE(pane.isEmpty()) << "no preview window " << args[3];

        Faults faults;
        const QImage picture =
            AwaitUntitledView(x, LayoutFor(pane.size()), faults, true, SettleTimeout, pane.topLeft());
        ASSERT_FALSE(picture.isNull()) << x.Error();
        EXPECT_TRUE(faults.None()) << "preview pane " << pane.width() << " x " << pane.height() << ": "
                                   << faults.Text() << x.Logs();
        Report("the maze in the " + std::to_string(pane.width()) + " x " + std::to_string(pane.height()) +
                   " preview pane after",
               Clock::now() - started);

        if (run.close) {
            ASSERT_TRUE(x.Xdotool({"key", "alt+F4"}).ok) << x.Error();
        } else {
            // A row of the list left of the pane, well above Quorvane's own,
            // which the dialog shows selected.
            ASSERT_TRUE(x.Xdotool({"mousemove", std::to_string(pane.left() - 200), std::to_string(pane.top() + 60),
                                   "click", "1"})
                            .ok)
                << x.Error();
        }
        const auto left = Clock::now();
        std::string end;
        WaitFor(left + StartTimeout, ShortPollInterval, [&] { return !(end = TracedEnd(trace, *pid)).empty(); });
        EXPECT_EQ(end, "exited with 0") << ReadFile(trace) << x.Logs();
        Report(std::string("ended after ") + run.name, Clock::now() - left);
        if (run.close) {
            const auto status = settings->Wait(StartTimeout);
            EXPECT_TRUE(status) << "the dialog is still open";
        }
    }
}

// ---------------------------------------------------------------------------
// Signals and loops.

// Waits for the run to finish: the final view (with the title or not) with
// every passage marked, no mouse, and two grabs a while apart equal.
// Gives the last grab, or a null image at the timeout.
QImage AwaitFinishedRun(XSession& x, const Layout& layout, Title title, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    QImage previous;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(300ms);
        QImage picture = x.Grab();
        if (picture.isNull())
            return {};
        picture = picture.copy(QRect(QPoint(0, 0), layout.screen));
        const bool finished = !Shows(picture, picture.rect(), Paint::Head) &&
                              CountSquares(picture, layout, Paint::Space) == 0 &&
                              (title == Title::Shown ? FinalViewFaults(picture, layout)
                                                     : UntitledViewFaults(picture, layout))
                                  .None();
        if (finished && picture == previous)
            return picture;
        previous = picture;
    }
    return {};
}

// SIGTERM, SIGINT and SIGHUP end the program with status 0 within half a
// second, whatever it is doing; a --save still pending is not written, and
// no file is left behind. Each moment is recognised on the screen; a
// launch that got past its moment before it was seen is tried again.
TEST_F(Saver, SignalsEndItCleanlyAtEveryMoment)
{
    enum class Moment { Waiting, Intro, Running, Finished, Hosted };
    const struct {
        const char* name;
        Moment moment;
        int signal;
        std::vector<std::string> args;
    } cases[] = {
        {"SIGTERM before the maze is built", Moment::Waiting, SIGTERM, {}},
        {"SIGINT before the maze is built", Moment::Waiting, SIGINT, {}},
        {"SIGTERM during the intro", Moment::Intro, SIGTERM, {}},
        {"SIGHUP during the intro", Moment::Intro, SIGHUP, {}},
        {"SIGINT while the mice run, a --save pending", Moment::Running, SIGINT, {"--save", "{dir}/out.png"}},
        {"SIGHUP while the mice run", Moment::Running, SIGHUP, {}},
        {"SIGTERM after the run", Moment::Finished, SIGTERM, {"--interval", "1"}},
        {"SIGHUP in the pause of a loop", Moment::Finished, SIGHUP, {"--interval", "1", "--loop", "3600"}},
        {"SIGTERM hosted, while the mice run", Moment::Hosted, SIGTERM, {}},
        {"SIGINT hosted, after the run", Moment::Hosted, SIGINT, {"--interval", "1"}},
    };
    constexpr int Attempts = 3;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool signalled = false;
        for (int attempt = 1; attempt <= Attempts && !signalled; ++attempt) {
            const bool small = c.moment == Moment::Finished || c.moment == Moment::Hosted;
            const Layout& layout = small ? Small : FullHd;
            XSession x(layout.screen);
            ASSERT_TRUE(x.Ready()) << x.Error();
            const fs::path files = x.Dir() / "files";
            fs::create_directory(files);
            std::vector<std::string> args;
            for (const std::string& a : c.args)
                args.push_back(a.starts_with("{dir}") ? files.string() + a.substr(5) : a);
            std::optional<HostWindow> host;
            if (c.moment == Moment::Hosted) {
                host.emplace(DisplayOf(x), layout.screen);
                ASSERT_TRUE(host->Ready());
                args.insert(args.end(), {"--window-id", Hex(host->Id())});
            }
            ASSERT_TRUE(x.Launch(args)) << x.Error();
            const auto launched = Clock::now();

            bool reached = false;
            if (c.moment == Moment::Finished || (c.moment == Moment::Hosted && !c.args.empty())) {
                const Title title = c.moment == Moment::Hosted ? Title::Hidden : Title::Shown;
                reached = !AwaitFinishedRun(x, layout, title, 60s).isNull();
                ASSERT_TRUE(reached) << "the run did not finish";
            } else if (c.moment == Moment::Hosted) {
                Faults faults;
                ASSERT_FALSE(AwaitUntitledView(x, layout, faults).isNull()) << x.Error();
                reached = faults.None();
                ASSERT_TRUE(reached) << faults.Text();
            } else {
                const Stage wanted = c.moment == Moment::Waiting ? Stage::Blank
                                     : c.moment == Moment::Intro ? Stage::Intro
                                                                 : Stage::Running;
                const std::optional<Stage> stage = AwaitStage(x, layout, wanted, launched + SettleTimeout);
                ASSERT_TRUE(stage) << x.Error();
                if (*stage != wanted) {
                    ASSERT_GT(*stage, wanted) << "never reached the moment";
                    continue;
                }
            }
            if (c.moment == Moment::Running)
                std::this_thread::sleep_for(1s);

            const auto sent = Clock::now();
            ASSERT_EQ(::kill(x.Program().Pid(), c.signal), 0);
            const auto status = x.Program().Wait(QuitLimit);
            signalled = true;
            EXPECT_TRUE(ExitedWithZero(status)) << (status ? DescribeStatus(*status) : "still running") << "\n"
                                                << ProgramLog(x);
            Report(std::string(c.name) + ", " +
                       std::to_string(std::chrono::duration_cast<milliseconds>(sent - launched).count()) +
                       " ms after the launch; ended after",
                   Clock::now() - sent);
            EXPECT_TRUE(fs::is_empty(files)) << "a file was left behind";
            EXPECT_EQ(ProgramLog(x).find("Sanitizer"), std::string::npos) << ProgramLog(x);
        }
        EXPECT_TRUE(signalled) << "the program got past this moment before it was seen, " << Attempts << " times";
    }
}

// With --loop the finished picture gives way to a new maze, again and
// again; on a small screen with fast mice several come in a few seconds.
TEST_F(Saver, LoopCarvesNewMazes)
{
    XSession x(Small.screen);
    ASSERT_TRUE(x.Ready()) << x.Error();
    ASSERT_TRUE(x.Launch({"--loop", "0", "--interval", "1"})) << x.Error();
    constexpr size_t Wanted = 3;
    std::set<std::string> mazes;
    const auto deadline = Clock::now() + 90s;
    while (mazes.size() < Wanted && Clock::now() < deadline) {
        const QImage picture = x.Grab();
        ASSERT_FALSE(picture.isNull()) << x.Error();
        if (FinalViewFaults(picture, Small).None())
            mazes.insert(WallMap(picture, Small));
        std::this_thread::sleep_for(ShortPollInterval);
    }
    EXPECT_EQ(mazes.size(), Wanted) << "different mazes seen";
    EXPECT_FALSE(x.Program().Wait(0ms)) << "the program has ended";
}

}  // namespace
