// End-to-end tests: the built program on a real X server. Each session
// starts its own Xvfb with openbox as window manager (without one, X11
// ignores the maximised state), runs the program there and judges the
// screen from grabs made with ImageMagick's import; pointer, wheel and
// keyboard come from xdotool. Every process a session starts ends with the
// session, also when an assertion fails; children also get SIGTERM should
// the test process itself die.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// What the program paints, as the screen shows it.

constexpr QRgb EdgeRgb = qRgb(0, 0, 255);
constexpr QRgb WallRgb = qRgb(0, 0, 0);
constexpr QRgb SpaceRgb = qRgb(255, 255, 255);
constexpr QRgb HeadRgb = qRgb(255, 0, 0);
// Trails have no blue and a green in this range; their red is anything.
constexpr int TrailGreenLow = 0x61;
constexpr int TrailGreenHigh = 0xC3;

constexpr int Square = 11;         // pixels per square once the intro is over
constexpr int ZoomedSquare = 13;   // after one wheel notch toward the user
constexpr int LabelTopMax = 10;    // the title sits in the window's top-left corner

// The final view on a screen: the top-left pixel of the maze and its size
// in squares, edge ring included. The grid is sized in 12-pixel squares to
// an odd inner count, drawn in 11-pixel squares and centred.
struct Layout {
    QSize screen;
    int left;
    int top;
    int columns;
    int rows;

    QRect Maze() const { return {left, top, columns * Square, rows * Square}; }
    // Square (c, r), counted from 1 at the top-left edge square.
    QRect SquareRect(int c, int r) const
    {
        return {left + (c - 1) * Square, top + (r - 1) * Square, Square, Square};
    }
};

const Layout FullHd{{1920, 1080}, 85, 51, 159, 89};
const Layout Small{{640, 480}, 28, 25, 53, 39};

enum class Paint { Edge, Wall, Space, Head, Trail, Foreign };

Paint PaintOf(QRgb pixel)
{
    switch (pixel) {
    case EdgeRgb: return Paint::Edge;
    case WallRgb: return Paint::Wall;
    case SpaceRgb: return Paint::Space;
    case HeadRgb: return Paint::Head;
    default: break;
    }
    const bool trail = qBlue(pixel) == 0 && qGreen(pixel) >= TrailGreenLow && qGreen(pixel) <= TrailGreenHigh;
    return trail ? Paint::Trail : Paint::Foreign;
}

// Pictures are Format_RGB32: every pixel a QRgb with alpha 0xFF.
QRgb PixelAt(const QImage& picture, int x, int y)
{
    return reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x];
}

std::string Describe(QRgb pixel)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", pixel & 0xFFFFFFu);
    return text;
}

std::string At(int x, int y)
{
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

int Mod(int a, int n)
{
    const int m = a % n;
    return m < 0 ? m + n : m;
}

// The first faults found in a picture, and how many there were in all.
class Faults {
public:
    void Add(const std::string& text)
    {
        if (++count_ <= Shown)
            text_ += "\n  " + text;
    }
    // A pixel's fault, worded only when it is shown.
    void Add(const char* where, int x, int y, QRgb pixel)
    {
        if (count_ < Shown)
            Add(std::string(where) + " " + At(x, y) + " is " + Describe(pixel));
        else
            ++count_;
    }
    bool None() const { return count_ == 0; }
    std::string Text() const
    {
        return count_ > Shown ? text_ + "\n  ... " + std::to_string(count_ - Shown) + " more" : text_;
    }

private:
    static constexpr int Shown = 8;
    int count_ = 0;
    std::string text_;
};

// Bounding box of the pixels the maze never paints: the title label.
QRect ForeignBox(const QImage& picture)
{
    int left = picture.width();
    int top = picture.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (PaintOf(PixelAt(picture, x, y)) == Paint::Foreign) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// What keeps `picture` from showing the final view of `layout`: the label,
// a small box in the top-left corner, with nothing blue under it; white around the maze;
// the edge ring one square thick and blue, the ring inside it all wall
// (carving never opens the squares next to the edge); inside, squares of
// one maze colour each, with the perfect maze's fixed pattern: squares at
// even column and row are always wall, squares at odd column and row are
// always passage. Whatever the label covers is not judged.
Faults FinalViewFaults(const QImage& picture, const Layout& layout)
{
    Faults faults;
    if (picture.size() != layout.screen) {
        faults.Add("picture is " + std::to_string(picture.width()) + " x " + std::to_string(picture.height()));
        return faults;
    }
    const QRect label = ForeignBox(picture);
    if (label.isEmpty())
        faults.Add("no title label");
    else if (label.left() != 0 || label.top() > LabelTopMax || label.width() > picture.width() / 2 ||
             label.height() > picture.height() / 4)
        faults.Add("title label at " + At(label.left(), label.top()) + " size " + std::to_string(label.width()) +
                   " x " + std::to_string(label.height()));

    const QRect maze = layout.Maze();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = PixelAt(picture, x, y);
            const Paint paint = PaintOf(pixel);
            if (label.contains(x, y)) {
                if (paint == Paint::Edge)
                    faults.Add("under the label", x, y, pixel);
                continue;
            }
            if (!maze.contains(x, y)) {
                if (paint != Paint::Space)
                    faults.Add("outside the maze", x, y, pixel);
                continue;
            }
            const int depth =
                std::min({x - maze.left(), maze.right() - x, y - maze.top(), maze.bottom() - y}) / Square;
            if (depth == 0 && paint != Paint::Edge)
                faults.Add("edge ring", x, y, pixel);
            else if (depth == 1 && paint != Paint::Wall)
                faults.Add("ring inside the edge", x, y, pixel);
            else if (depth > 1 && (paint == Paint::Edge || paint == Paint::Foreign))
                faults.Add("inside the maze", x, y, pixel);
        }
    }

    for (int r = 3; r <= layout.rows - 2; ++r) {
        for (int c = 3; c <= layout.columns - 2; ++c) {
            const QRect square = layout.SquareRect(c, r);
            if (square.intersects(label))
                continue;
            const QRgb first = PixelAt(picture, square.left(), square.top());
            bool uniform = true;
            for (int y = square.top(); uniform && y <= square.bottom(); ++y)
                for (int x = square.left(); uniform && x <= square.right(); ++x)
                    uniform = PixelAt(picture, x, y) == first;
            const std::string name = "square c=" + std::to_string(c) + " r=" + std::to_string(r);
            if (!uniform)
                faults.Add(name + " is not of one colour");
            else if (c % 2 == 0 && r % 2 == 0 && PaintOf(first) != Paint::Wall)
                faults.Add(name + " should be wall, is " + Describe(first));
            else if (c % 2 == 1 && r % 2 == 1 && PaintOf(first) == Paint::Wall)
                faults.Add(name + " should be passage, is wall");
        }
    }
    return faults;
}

// Squares inside the edge ring, not under the label, painted `paint`.
int CountSquares(const QImage& picture, const Layout& layout, Paint paint)
{
    const QRect label = ForeignBox(picture);
    int count = 0;
    for (int r = 2; r <= layout.rows - 1; ++r)
        for (int c = 2; c <= layout.columns - 1; ++c) {
            const QRect square = layout.SquareRect(c, r);
            if (!square.intersects(label) && PaintOf(PixelAt(picture, square.left(), square.top())) == paint)
                ++count;
        }
    return count;
}

bool Shows(const QImage& picture, const QRect& region, Paint paint)
{
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (PaintOf(PixelAt(picture, x, y)) == paint)
                return true;
    return false;
}

QRect Around(QPoint centre, int half)
{
    return {centre.x() - half, centre.y() - half, 2 * half, 2 * half};
}

QRect CentreOf(QSize screen)
{
    constexpr int Half = 180;
    return Around({screen.width() / 2, screen.height() / 2}, Half);
}

// ---------------------------------------------------------------------------
// Square size and position read from pixels alone. A size fits a region
// when, at some phase, every pixel that does not start a square equals its
// neighbour before it, across and down. Sizes are tried from the largest:
// a multiple of the true size never fits a maze region, since any two
// neighbouring squares of a perfect maze differ somewhere along a row.

struct Lattice {
    int size;
    int x;   // squares start at the columns x + k * size
    int y;   // and at the rows y + k * size
};

constexpr int MinLattice = 3;
constexpr int MaxLattice = 30;   // the intro's first square size

std::optional<int> TilePhase(const QImage& picture, const QRect& region, int size, bool across)
{
    for (int phase = 0; phase < size; ++phase) {
        bool fits = true;
        for (int y = region.top(); fits && y <= region.bottom(); ++y)
            for (int x = region.left(); fits && x <= region.right(); ++x) {
                const int along = across ? x : y;
                const int first = across ? region.left() : region.top();
                if (along == first || Mod(along - phase, size) == 0)
                    continue;
                fits = PixelAt(picture, x, y) == (across ? PixelAt(picture, x - 1, y) : PixelAt(picture, x, y - 1));
            }
        if (fits)
            return phase;
    }
    return std::nullopt;
}

// The region must show walls and passages, or any size would fit.
std::optional<Lattice> FindLattice(const QImage& picture, const QRect& region)
{
    bool wall = false;
    bool other = false;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            (PaintOf(PixelAt(picture, x, y)) == Paint::Wall ? wall : other) = true;
    if (!wall || !other)
        return std::nullopt;
    for (int size = MaxLattice; size >= MinLattice; --size) {
        const auto x = TilePhase(picture, region, size, true);
        const auto y = x ? TilePhase(picture, region, size, false) : std::nullopt;
        if (x && y)
            return Lattice{size, *x, *y};
    }
    return std::nullopt;
}

// The square boundary (first pixel of a square) nearest to p.
int NearestBoundary(int p, int phase, int size)
{
    const int past = Mod(p - phase, size);
    return past * 2 <= size ? p - past : p - past + size;
}

// Walls ('#') and passages ('.') of the 2 * reach squares each way around
// the square corner at `corner`, a row per line.
std::string WallsAround(const QImage& picture, QPoint corner, int size, int reach)
{
    std::string map;
    for (int j = -reach; j < reach; ++j) {
        for (int i = -reach; i < reach; ++i) {
            const int x = corner.x() + i * size + size / 2;
            const int y = corner.y() + j * size + size / 2;
            map += PaintOf(PixelAt(picture, x, y)) == Paint::Wall ? '#' : '.';
        }
        map += '\n';
    }
    return map;
}

// Where the program is, judged from a picture of the full HD screen.
enum class Stage { Unclear, Blank, Intro, Running };

Stage StageOf(const QImage& picture, const Layout& layout)
{
    if (FinalViewFaults(picture, layout).None())
        return Stage::Running;
    const QRect centre = CentreOf(layout.screen);
    if (!Shows(picture, centre, Paint::Wall))
        return Stage::Blank;
    const auto lattice = FindLattice(picture, centre);
    return lattice && lattice->size > Square ? Stage::Intro : Stage::Unclear;
}

// ---------------------------------------------------------------------------
// Processes.

constexpr auto StartTimeout = 10s;   // Xvfb, openbox, the program's window
constexpr auto ToolTimeout = 20s;    // one run of import or xdotool
constexpr auto StopGrace = 3s;       // from SIGTERM to SIGKILL

std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Command {
    std::vector<std::string> argv;   // argv[0] is a path
    std::vector<std::string> env;
    fs::path output;                 // stdout and stderr, appended
    int fd3 = -1;                    // handed to the child as descriptor 3
};

// A child process, ended when this goes out of scope.
class Process {
public:
    explicit Process(const Command& command)
    {
        // Everything the child needs is prepared here: between fork and
        // exec only async-signal-safe calls are allowed.
        std::vector<char*> argv;
        for (const std::string& a : command.argv)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : command.env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int out = ::open(command.output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || in < 0) {
            if (out >= 0)
                ::close(out);
            if (in >= 0)
                ::close(in);
            return;
        }
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (command.fd3 == 3)
                ::fcntl(3, F_SETFD, 0);
            else if (command.fd3 >= 0)
                ::dup2(command.fd3, 3);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(in);
    }
    ~Process() { Stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid_ > 0; }

    // The wait status, once the process has ended within `timeout`.
    std::optional<int> Wait(Clock::duration timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (!status_ && pid_ > 0) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_)
                status_ = status;
            else if (done < 0)
                pid_ = -1;
            else if (Clock::now() >= deadline)
                break;
            else
                std::this_thread::sleep_for(5ms);
        }
        return status_;
    }

    // SIGTERM, then SIGKILL if the process lingers.
    void Stop()
    {
        if (pid_ <= 0 || status_)
            return;
        ::kill(pid_, SIGTERM);
        if (Wait(StopGrace))
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_)
            status_ = status;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string DescribeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by ") + ::strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

struct ToolResult {
    bool ok = false;
    std::string output;
    std::string error;   // why ok is false
};

// Reads the display number Xvfb writes once it accepts clients.
std::string ReadLine(int fd, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::string line;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 1))) <= 0)
            continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    return line;
}

int FailureCount()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return 0;
    int failures = 0;
    for (int i = 0; i < test->result()->total_part_count(); ++i)
        failures += test->result()->GetTestPartResult(i).failed() ? 1 : 0;
    return failures;
}

// A temporary directory, removed with all it holds.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "quorvane-e2e-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Openbox with focus for new windows and alt+F4 as close, whatever the
// system's configuration says.
constexpr const char* OpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
)";

// An X server of a given screen size with openbox running on it, and at
// most one instance of the program. Members end in reverse order: the
// program, then openbox, then the server, then the directory.
class XSession {
public:
    explicit XSession(QSize screen)
    {
        if (dir_.Path().empty()) {
            error_ = "cannot make a temporary directory";
            return;
        }
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "import"}) {
            tools_[tool] = FindProgram(tool);
            if (tools_[tool].empty()) {
                error_ = std::string(tool) + " is not installed";
                return;
            }
        }
        if (StartServer(screen))
            StartWindowManager();
    }

    // The logs are shown when an assertion failed while the session ran.
    ~XSession()
    {
        if (FailureCount() > failuresBefore_)
            std::cout << Logs();
    }

    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Ready() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    bool Launch()
    {
        program_ = std::make_unique<Process>(Command{{QUORVANE_EXE}, env_, dir_.Path() / "quorvane.log"});
        if (!program_->Started())
            error_ = "cannot start " + std::string(QUORVANE_EXE);
        return program_->Started();
    }
    Process& Program() { return *program_; }

    ToolResult Xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{tools_["xdotool"]};
        argv.insert(argv.end(), args.begin(), args.end());
        return Run(argv);
    }

    // The whole screen; a null image if the grab failed (see Error()).
    QImage Grab()
    {
        const fs::path file = dir_.Path() / "grab.bmp";
        std::error_code ignored;
        fs::remove(file, ignored);
        const ToolResult grab = Run({tools_["import"], "-silent", "-window", "root", "bmp:" + file.string()});
        if (!grab.ok) {
            error_ = grab.error;
            return {};
        }
        const QImage picture(QString::fromStdString(file.string()));
        if (picture.isNull())
            error_ = "cannot read the grab " + file.string();
        return picture.convertToFormat(QImage::Format_RGB32);
    }

    // Waits for the program's window to be mapped, then makes it the
    // active one, so that keys reach it.
    bool ActivateWindow()
    {
        const auto deadline = Clock::now() + StartTimeout;
        std::string id;
        while (id.empty() && Clock::now() < deadline) {
            const ToolResult found = Xdotool({"search", "--onlyvisible", "--name", "^Form1$"});
            id = found.output.substr(0, found.output.find('\n'));
            if (id.empty())
                std::this_thread::sleep_for(20ms);
        }
        if (id.empty()) {
            error_ = "the window never appeared";
            return false;
        }
        const ToolResult active = Xdotool({"windowactivate", "--sync", id});
        if (!active.ok)
            error_ = "cannot activate the window: " + active.error;
        return active.ok;
    }

    std::string Logs() const
    {
        constexpr size_t Tail = 2000;
        std::string text;
        for (const char* name : {"xvfb.log", "openbox.log", "quorvane.log", "tool.log"}) {
            const std::string log = ReadFile(dir_.Path() / name);
            if (!log.empty())
                text += std::string("---- ") + name + "\n" + log.substr(log.size() > Tail ? log.size() - Tail : 0);
        }
        return text;
    }

private:
    bool StartServer(QSize screen)
    {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            error_ = "pipe failed";
            return false;
        }
        const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        xvfb_ = std::make_unique<Process>(Command{
            {tools_["Xvfb"], "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp", "-noreset"},
            env,
            dir_.Path() / "xvfb.log",
            pipe[1]});
        ::close(pipe[1]);
        const std::string number = ReadLine(pipe[0], StartTimeout);
        ::close(pipe[0]);
        if (number.empty()) {
            error_ = "Xvfb reported no display";
            return false;
        }
        MakeClientEnvironment(":" + number, env);
        return true;
    }

    // X clients get this server, the xcb platform and runtime, config and
    // cache directories of their own.
    void MakeClientEnvironment(const std::string& display, const std::vector<std::string>& inherited)
    {
        static const std::array<std::string, 6> replaced{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                                                         "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME="};
        for (const std::string& e : inherited)
            if (std::none_of(replaced.begin(), replaced.end(), [&](const std::string& r) { return e.starts_with(r); }))
                env_.push_back(e);
        const fs::path runtime = dir_.Path() / "run";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        env_.push_back("DISPLAY=" + display);
        env_.push_back("QT_QPA_PLATFORM=xcb");
        env_.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        env_.push_back("XDG_CONFIG_HOME=" + (dir_.Path() / "config").string());
        env_.push_back("XDG_CACHE_HOME=" + (dir_.Path() / "cache").string());
    }

    // Openbox runs its startup command once it manages the screen.
    bool StartWindowManager()
    {
        const fs::path config = dir_.Path() / "rc.xml";
        std::ofstream(config) << OpenboxConfig;
        const fs::path ready = dir_.Path() / "openbox-ready";
        openbox_ = std::make_unique<Process>(
            Command{{tools_["openbox"], "--sm-disable", "--config-file", config.string(), "--startup",
                     "touch " + ready.string()},
                    env_,
                    dir_.Path() / "openbox.log"});
        const auto deadline = Clock::now() + StartTimeout;
        while (!fs::exists(ready)) {
            if (Clock::now() >= deadline || openbox_->Wait(0ms)) {
                error_ = "openbox did not start";
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    ToolResult Run(const std::vector<std::string>& argv)
    {
        const fs::path output = dir_.Path() / "tool.out";
        std::error_code ignored;
        fs::remove(output, ignored);
        ToolResult result;
        std::optional<int> status;
        {
            Process tool(Command{argv, env_, output});
            status = tool.Wait(ToolTimeout);
        }
        result.output = ReadFile(output);
        std::ofstream(dir_.Path() / "tool.log", std::ios::app) << argv[0] << " " << argv.back() << ":\n"
                                                              << result.output;
        result.ok = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
        if (!result.ok)
            result.error = argv[0] + " " + argv[1] + ": " + (status ? DescribeStatus(*status) : "timed out");
        return result;
    }

    TempDir dir_;
    std::map<std::string, std::string> tools_;
    std::vector<std::string> env_;
    std::string error_;
    std::unique_ptr<Process> xvfb_;
    std::unique_ptr<Process> openbox_;
    std::unique_ptr<Process> program_;
    int failuresBefore_ = FailureCount();
};

// ---------------------------------------------------------------------------

constexpr auto FirstLook = 2500ms;      // intro done, mice running
constexpr auto SettleTimeout = 20s;     // for a slow machine to get there
constexpr auto PollInterval = 250ms;
constexpr auto RunTimeout = 120s;       // a whole run on the small screen
constexpr auto RunPollInterval = 1s;
constexpr auto CloseLimit = 1s;

void Report(const std::string& what, Clock::duration took)
{
    std::cout << "[   time   ] " << what << ": " << std::chrono::duration_cast<milliseconds>(took).count()
              << " ms\n";
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* needed : {"Xvfb", "openbox"})
            if (FindProgram(needed).empty())
                GTEST_SKIP() << needed << " is not installed; the end-to-end tests need Xvfb and openbox";
    }

    // Grabs until the final view shows, from FirstLook after `launched` on.
    // Returns the last grab; `faults` tells what was still wrong with it.
    static QImage AwaitFinalView(XSession& x, const Layout& layout, Clock::time_point launched, Faults& faults)
    {
        std::this_thread::sleep_until(launched + FirstLook);
        QImage picture;
        do {
            picture = x.Grab();
            if (picture.isNull())
                break;
            faults = FinalViewFaults(picture, layout);
            if (faults.None())
                break;
            std::this_thread::sleep_for(PollInterval);
        } while (Clock::now() < launched + SettleTimeout);
        return picture;
    }
};

// After the intro the maze fills the screen centred in 11-pixel squares,
// inside a blue ring, and the mice are out. The small screen puts the
// ring's corner under the label.
TEST_F(EndToEnd, ShowsTheMazeCentredAfterTheIntro)
{
    for (const Layout& layout : {FullHd, Small}) {
        SCOPED_TRACE(std::to_string(layout.screen.width()) + " x " + std::to_string(layout.screen.height()));
        XSession x(layout.screen);
        ASSERT_TRUE(x.Ready()) << x.Error();
        ASSERT_TRUE(x.Launch()) << x.Error();
        const auto launched = Clock::now();
        Faults faults;
        const QImage picture = AwaitFinalView(x, layout, launched, faults);
        ASSERT_FALSE(picture.isNull()) << x.Error();
        Report("final view after", Clock::now() - launched);
        EXPECT_TRUE(faults.None()) << faults.Text();
        EXPECT_GT(CountSquares(picture, layout, Paint::Head), 0) << "no mouse is running";
        EXPECT_FALSE(x.Program().Wait(0ms)) << "the program has ended";
    }
}

// The run ends by itself: in the end every passage square carries a trail,
// no head is left and the picture stands still; the window stays open.
TEST_F(EndToEnd, RunEndsWithEveryPassageMarked)
{
    XSession x(Small.screen);
    ASSERT_TRUE(x.Ready()) << x.Error();
    ASSERT_TRUE(x.Launch()) << x.Error();
    const auto launched = Clock::now();

    QImage previous;
    QImage picture;
    bool still = false;
    while (!still && Clock::now() < launched + RunTimeout) {
        std::this_thread::sleep_for(RunPollInterval);
        previous = picture;
        picture = x.Grab();
        ASSERT_FALSE(picture.isNull()) << x.Error();
        still = picture == previous && !Shows(picture, picture.rect(), Paint::Head);
    }
    ASSERT_TRUE(still) << "the run had not ended after " << RunTimeout.count() << " s";
    Report("run ended (two equal grabs) after", Clock::now() - launched);

    const Faults faults = FinalViewFaults(picture, Small);
    EXPECT_TRUE(faults.None()) << faults.Text();
    EXPECT_EQ(CountSquares(picture, Small, Paint::Space), 0) << "unmarked passage squares";
    EXPECT_EQ(CountSquares(picture, Small, Paint::Head), 0);
    EXPECT_GT(CountSquares(picture, Small, Paint::Trail), 0);
    EXPECT_FALSE(x.Program().Wait(0ms)) << "the program has ended";
}

// A wheel notch toward the user zooms in by two pixels a square around the
// square boundary nearest the pointer, which stays where it was: the walls
// around it are the same walls, now in 13-pixel squares.
TEST_F(EndToEnd, WheelZoomsInAroundThePointer)
{
    XSession x(FullHd.screen);
    ASSERT_TRUE(x.Ready()) << x.Error();
    ASSERT_TRUE(x.Launch()) << x.Error();
    Faults faults;
    ASSERT_FALSE(AwaitFinalView(x, FullHd, Clock::now(), faults).isNull()) << x.Error();
    ASSERT_TRUE(faults.None()) << faults.Text();

    // A few pixels past a boundary near the middle, so which boundary is
    // nearest is not in doubt.
    const QPoint pointer(FullHd.left + FullHd.columns / 2 * Square + 2, FullHd.top + FullHd.rows / 2 * Square + 3);
    ASSERT_TRUE(x.Xdotool({"mousemove", std::to_string(pointer.x()), std::to_string(pointer.y())}).ok);
    std::this_thread::sleep_for(PollInterval);
    const QImage before = x.Grab();
    ASSERT_FALSE(before.isNull()) << x.Error();
    constexpr int RegionHalf = 150;
    const QRect region = Around(pointer, RegionHalf);
    const auto old = FindLattice(before, region);
    ASSERT_TRUE(old);
    ASSERT_EQ(old->size, Square);

    ASSERT_TRUE(x.Xdotool({"click", "5"}).ok);
    const auto clicked = Clock::now();
    QImage after;
    std::optional<Lattice> zoomed;
    do {
        std::this_thread::sleep_for(PollInterval);
        after = x.Grab();
        ASSERT_FALSE(after.isNull()) << x.Error();
        zoomed = FindLattice(after, region);
    } while ((!zoomed || zoomed->size == Square) && Clock::now() < clicked + SettleTimeout);
    ASSERT_TRUE(zoomed) << "no squares around the pointer after the zoom";
    EXPECT_EQ(zoomed->size, ZoomedSquare);

    constexpr int Reach = 4;
    constexpr int Drift = 2;
    const QPoint corner(NearestBoundary(pointer.x(), old->x, old->size),
                        NearestBoundary(pointer.y(), old->y, old->size));
    const QPoint kept(NearestBoundary(corner.x(), zoomed->x, zoomed->size),
                      NearestBoundary(corner.y(), zoomed->y, zoomed->size));
    EXPECT_LE(std::abs(kept.x() - corner.x()), Drift) << "boundary was at x " << corner.x();
    EXPECT_LE(std::abs(kept.y() - corner.y()), Drift) << "boundary was at y " << corner.y();
    EXPECT_EQ(WallsAround(after, kept, zoomed->size, Reach), WallsAround(before, corner, old->size, Reach));
}

// The window manager's close (openbox's alt+F4, a WM_DELETE_WINDOW) ends
// the program at once and cleanly, before the maze is built, during the
// intro and during the run. Each moment is recognised on the screen; a
// launch that got past its moment before it was seen is tried again.
TEST_F(EndToEnd, ClosesPromptlyAtAnyMoment)
{
    struct Moment {
        const char* name;
        Stage stage;
        milliseconds linger;   // from recognising the stage to the close
    };
    const Moment moments[] = {
        {"before the maze is built", Stage::Blank, 0ms},
        {"during the intro", Stage::Intro, 0ms},
        {"while the mice run", Stage::Running, 2000ms},
    };
    constexpr int Attempts = 3;

    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        bool closed = false;
        for (int attempt = 1; attempt <= Attempts && !closed; ++attempt) {
            XSession x(FullHd.screen);
            ASSERT_TRUE(x.Ready()) << x.Error();
            ASSERT_TRUE(x.Launch()) << x.Error();
            const auto launched = Clock::now();
            ASSERT_TRUE(x.ActivateWindow()) << x.Error();

            Stage stage = Stage::Unclear;
            while (stage < moment.stage && Clock::now() < launched + SettleTimeout) {
                const QImage picture = x.Grab();
                ASSERT_FALSE(picture.isNull()) << x.Error();
                stage = std::max(stage, StageOf(picture, FullHd));
            }
            if (stage != moment.stage) {
                ASSERT_GT(stage, moment.stage) << "never reached the stage";
                continue;
            }
            std::this_thread::sleep_for(moment.linger);

            const auto sent = Clock::now();
            ASSERT_TRUE(x.Xdotool({"key", "alt+F4"}).ok);
            const auto status = x.Program().Wait(CloseLimit);
            closed = true;
            EXPECT_TRUE(status) << "still running " << CloseLimit.count() << " s after the close";
            if (!status)
                continue;
            Report(std::string("closed ") + moment.name + ", " +
                       std::to_string(std::chrono::duration_cast<milliseconds>(sent - launched).count()) +
                       " ms after the launch; ended after",
                   Clock::now() - sent);
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
        }
        EXPECT_TRUE(closed) << "the program got past this moment before it was seen, " << Attempts << " times";
    }
}

}  // namespace
