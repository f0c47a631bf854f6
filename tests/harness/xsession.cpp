/*
 * Starts and drives an X display server for the program's tests. The constructor checks the tools,
 * and StartServer picks Xvfb or Xorg with the dummy driver. Both go through StartDisplayServer,
 * which learns the display number over a pipe and builds the clients' environment.
 * StartWindowManager then waits for openbox's startup file. Launch, Spawn, Run, Xdotool and Grab
 * all run with that environment and log into the session directory. Failures land in error_, and a
 * failed server start skips openbox.
 */
#include "xsession.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <thread>

#include <QString>

extern char** environ;

namespace harness {

namespace {

// Openbox with focus for new windows and alt+F4 as close, whatever the
// system's configuration says.
constexpr const char* OpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
)";

// The whole environment of this process as "NAME=value" strings, read from environ in order.
std::vector<std::string> Inherited()
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    return env;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const fs::path& dir)
{
    // The old output file is removed first, so a tool that writes nothing is never read with the
    // text of an earlier run.
    const fs::path output = dir / "tool.out";
    std::error_code ignored;
    fs::remove(output, ignored);
    ToolResult result;
    std::optional<int> status;
    {
        // The Process lives only in this block, so it is gone before its output file is read.
        Process tool(Command{argv, environment, output});
        status = tool.Wait(ToolTimeout);
    }
    result.output = ReadFile(output);
    // Each run is appended under a heading of argv[0] and the last argument; for the grab that is
    // the "bmp:" target.
    std::ofstream(dir / "tool.log", std::ios::app) << argv[0] << " " << argv.back() << ":\n" << result.output;
    // A tool succeeds only if it exited normally with status 0. An empty status means the wait ran
    // out, and the error then says "timed out" instead of describing a status.
    result.ok = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    if (!result.ok)
        result.error = argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + ": " +
                       (status ? DescribeStatus(*status) : "timed out");
    return result;
}

QImage GrabScreen(const std::vector<std::string>& environment, const fs::path& dir, std::string& error)
{
    const std::string import = FindProgram("import");
    if (import.empty()) {
        error = "import (ImageMagick) is not installed";
        return {};
    }
    const fs::path file = dir / "grab.bmp";
    std::error_code ignored;
    fs::remove(file, ignored);
    // "-window root" takes the whole screen, and the "bmp:" prefix fixes the file format whatever
    // the extension.
    const ToolResult grab = RunTool({import, "-silent", "-window", "root", "bmp:" + file.string()}, environment, dir);
    if (!grab.ok) {
        error = grab.error;
        return {};
    }
    const QImage picture(QString::fromStdString(file.string()));
    if (picture.isNull()) {
        error = "cannot read the grab " + file.string();
        return {};
    }
    // Converted so that every caller compares pixels in the one 32-bit format.
    return picture.convertToFormat(QImage::Format_RGB32);
}

namespace {

// Xorg's dummy video driver: unlike Xvfb the server has RandR outputs
// (DUMMY0, DUMMY1, ...) that xrandr can place side by side as monitors.
const fs::path DummyDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

// A virtual desktop of the session's screen size with the modes the tests
// put on the outputs; no input devices (xdotool drives the server's own).
std::string DummyConfig(QSize screen)
{
    // Four bytes a pixel plus 1024 KiB to spare. For 1920x1080: 1920*1080*4/1024 = 8100, plus 1024
    // gives 9124 KiB.
    const int64_t videoKiB = int64_t{screen.width()} * screen.height() * 4 / 1024 + 1024;
    return R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam )" + std::to_string(videoKiB) + R"(
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual )" + std::to_string(screen.width()) + " " + std::to_string(screen.height()) + R"(
    Modes "1920x1080"
  EndSubSection
EndSection
)";
}

}  // namespace

std::optional<std::string> WhyNoServer(Server server)
{
    // An empty result means the server can run. The final return is only reached for a value
    // outside the enum's cases.
    switch (server) {
    case Server::Xvfb:
        if (FindProgram("Xvfb").empty())
            return "Xvfb is not installed";
        return std::nullopt;
    case Server::XorgDummy:
        if (FindProgram("Xorg").empty())
            return "Xorg is not installed (xserver-xorg-core)";
        if (!fs::exists(DummyDriver))
            return "Xorg's dummy video driver is not installed (xserver-xorg-video-dummy)";
        // Debian's Xorg wrapper lets only root start a server from a
        // configuration file of its own outside the console.
        if (::geteuid() != 0)
            return "Xorg with a configuration of its own needs root";
        // On Linux Xorg opens a virtual terminal even when it shares it;
        // containers often have none.
        if (!fs::exists("/dev/tty0"))
            return "Xorg needs a virtual terminal (/dev/tty0), which this machine lacks";
        return std::nullopt;
    }
    return "unknown server";
}

// The server neither takes over nor switches a virtual terminal, keeps
// the controlling terminal, and writes its log into the session.
bool XSession::StartXorgDummy(const SessionOptions& options)
{
    // The same checks as WhyNoServer, so a session asked for Xorg on an unfit machine fails with
    // the reason instead of a server error.
    if (const auto why = WhyNoServer(Server::XorgDummy)) {
        error_ = *why;
        return false;
    }
    const fs::path config = dir_.Path() / "xorg.conf";
    std::ofstream(config) << DummyConfig(options.screen);
    return StartDisplayServer({FindProgram("Xorg"), "-config", config.string(), "-logfile",
                               (dir_.Path() / "xorg-server.log").string(), "-noreset", "-nolisten", "tcp",
                               "+extension", "RANDR", "-sharevts", "-novtswitch", "-keeptty"},
                              options, "xorg.log");
}

XSession::XSession(const SessionOptions& options)
{
    // An empty path means TempDir could not make its directory. Everything else in the session
    // writes there.
    if (dir_.Path().empty()) {
        error_ = "cannot make a temporary directory";
        return;
    }
    // Both tools are required up front because grabbing and input depend on them, even when the
    // caller never uses them.
    for (const char* tool : {"xdotool", "import"})
        if (FindProgram(tool).empty()) {
            error_ = std::string(tool) + " is not installed";
            return;
        }
    // Openbox is started only on a running server and only when the options ask for a window
    // manager.
    if (StartServer(options) && options.windowManager)
        StartWindowManager();
}

bool XSession::StartServer(const SessionOptions& options)
{
    switch (options.server) {
    case Server::Xvfb: return StartXvfb(options);
    case Server::XorgDummy: return StartXorgDummy(options);
    }
    return false;
}

bool XSession::StartXvfb(const SessionOptions& options)
{
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) {
        error_ = "Xvfb is not installed";
        return false;
    }
    const QSize screen = options.screen;
    // Xvfb's screen spec, e.g. "1920x1080x24" for the default size.
    const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24";
    return StartDisplayServer({xvfb, "-screen", "0", size, "-nolisten", "tcp", "-noreset"}, options, "xvfb.log");
}

// The server writes its display number to descriptor 3 (-displayfd) once
// it accepts connections; the clients are then pointed at that display.
bool XSession::StartDisplayServer(std::vector<std::string> argv, const SessionOptions& options,
                                  const std::string& log)
{
    int pipe[2];
    // O_CLOEXEC keeps both ends out of other children. Only pipe[1] is handed to the server's
    // Command, for its -displayfd 3.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return false;
    }
    // Inserted right after the program path, ahead of the server's own arguments. The options'
    // extra arguments, such as "-fbdir DIR", go last.
    argv.insert(argv.begin() + 1, {"-displayfd", "3"});
    argv.insert(argv.end(), options.serverArgs.begin(), options.serverArgs.end());
    server_ = std::make_unique<Process>(Command{argv, Inherited(), dir_.Path() / log, pipe[1]});
    ::close(pipe[1]);
    // The write end must be closed here first. Otherwise a server that dies without writing would
    // leave the read waiting until StartTimeout instead of seeing end of file. An empty line means
    // no number arrived.
    const std::string number = ReadLine(pipe[0], StartTimeout);
    ::close(pipe[0]);
    if (number.empty()) {
        error_ = fs::path(argv[0]).filename().string() + " reported no display";
        return false;
    }
    // A reported "1" becomes DISPLAY=":1".
    MakeClientEnvironment(":" + number);
    return true;
}

void XSession::MakeClientEnvironment(const std::string& display)
{
    // Inherited values that would point clients at another display or platform, or at shared
    // runtime, config or cache directories, are dropped. The session's own are appended below, so
    // each name appears once.
    static const std::array<std::string, 6> replaced{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                                                     "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME="};
    for (const std::string& e : Inherited())
        if (std::none_of(replaced.begin(), replaced.end(), [&](const std::string& r) { return e.starts_with(r); }))
            env_.push_back(e);
    const fs::path runtime = dir_.Path() / "run";
    fs::create_directory(runtime);
    // The runtime directory is made owner-only, as XDG_RUNTIME_DIR requires.
    fs::permissions(runtime, fs::perms::owner_all);
    env_.push_back("DISPLAY=" + display);
    env_.push_back("QT_QPA_PLATFORM=xcb");
    env_.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env_.push_back("XDG_CONFIG_HOME=" + (dir_.Path() / "config").string());
    env_.push_back("XDG_CACHE_HOME=" + (dir_.Path() / "cache").string());
}

// Openbox runs its startup command once it manages the screen.
bool XSession::StartWindowManager()
{
    const std::string openbox = FindProgram("openbox");
    if (openbox.empty()) {
        error_ = "openbox is not installed";
        return false;
    }
    const fs::path config = dir_.Path() / "rc.xml";
    std::ofstream(config) << OpenboxConfig;
    // Openbox's startup command touches this file, so its existence signals that openbox manages
    // the screen.
    const fs::path ready = dir_.Path() / "openbox-ready";
    openbox_ = std::make_unique<Process>(Command{
        {openbox, "--sm-disable", "--config-file", config.string(), "--startup", "touch " + ready.string()},
        env_,
        dir_.Path() / "openbox.log"});
    const auto deadline = Clock::now() + StartTimeout;
    while (!fs::exists(ready)) {
        // The file is polled every 10 ms. The wait gives up at StartTimeout, or as soon as
        // Wait(0ms) reports that openbox has already exited.
        if (Clock::now() >= deadline || openbox_->Wait(0ms)) {
            error_ = "openbox did not start";
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool XSession::Launch(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    return Launch(QUORVANE_EXE, args, env);
}

bool XSession::Launch(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env)
{
    // The earlier program is released before the new one starts, so at most one runs.
    program_.reset();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = env_;
    // The caller's extra entries come after the session's, added only for this launch, and env_
    // itself is left unchanged.
    environment.insert(environment.end(), env.begin(), env.end());
    program_ = std::make_unique<Process>(Command{argv, environment, dir_.Path() / "program.log"});
    if (!program_->Started())
        error_ = "cannot start " + program;
    return program_->Started();
}

Process* XSession::Spawn(const std::string& name, std::vector<std::string> argv)
{
    // The program is found on PATH once here, so the helper's Command gets a full path. A missing
    // one sets error_ and yields nullptr.
    const std::string path = FindProgram(argv[0]);
    if (path.empty()) {
        error_ = argv[0] + " is not installed";
        return nullptr;
    }
    argv[0] = path;
    // Helpers are owned by the session, so the returned pointer stays valid until the session is
    // destroyed.
    helpers_.push_back(std::make_unique<Process>(Command{argv, env_, dir_.Path() / (name + ".log")}));
    return helpers_.back().get();
}

ToolResult XSession::Run(std::vector<std::string> argv)
{
    const std::string path = FindProgram(argv[0]);
    // A missing tool fails without starting anything, and it leaves error_ untouched.
    if (path.empty())
        return {false, {}, argv[0] + " is not installed"};
    argv[0] = path;
    return RunTool(argv, env_, dir_.Path());
}

ToolResult XSession::Xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

QImage XSession::Grab()
{
    // A failed grab writes into error_, so Ready() reports false from then on.
    return GrabScreen(env_, dir_.Path(), error_);
}

bool XSession::ActivateWindow(const std::string& title)
{
    const auto deadline = Clock::now() + StartTimeout;
    std::string id;
    // Searched every 20 ms until StartTimeout. The id is the first line of xdotool's output, empty
    // while no visible window matches the title.
    while (id.empty() && Clock::now() < deadline) {
        const ToolResult found = Xdotool({"search", "--onlyvisible", "--name", title});
        id = found.output.substr(0, found.output.find('\n'));
        if (id.empty())
            std::this_thread::sleep_for(20ms);
    }
    if (id.empty()) {
        error_ = "the window never appeared";
        return false;
    }
    // "--sync" makes xdotool wait until the window is really active, so keys sent next reach it.
    const ToolResult active = Xdotool({"windowactivate", "--sync", id});
    if (!active.ok)
        error_ = "cannot activate the window: " + active.error;
    return active.ok;
}

std::string XSession::Logs() const
{
    constexpr size_t Tail = 2000;
    std::string text;
    std::error_code ignored;
    // Every ".log" file in the session directory is included, in the order the directory lists
    // them. An unreadable directory gives an empty result rather than an exception.
    for (const auto& entry : fs::directory_iterator(dir_.Path(), ignored)) {
        if (entry.path().extension() != ".log")
            continue;
        const std::string log = ReadFile(entry.path());
        if (!log.empty())
            text += "---- " + entry.path().filename().string() + "\n" +
                    log.substr(log.size() > Tail ? log.size() - Tail : 0);
    }
    return text;
}

}  // namespace harness
