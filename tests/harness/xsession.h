// A display server of its own for the program: started on a display it
// picks itself (so parallel runs never collide), with openbox as window
// manager (without one, X11 ignores the maximised state), the program run
// in it, the screen grabbed with ImageMagick's import and pointer, wheel
// and keyboard sent with xdotool. Every process a session starts ends with
// the session.
//
// New kinds of session grow from SessionOptions: another server (a new
// Server and its case in XSession::StartServer), settings applied before
// the program starts (Run: xrdb, xrandr), helpers that live as long as the
// session (Spawn: a screensaver daemon, a host window), and arguments and
// environment for the program (Launch).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QSize>

#include "process.h"

namespace harness {

inline constexpr auto StartTimeout = 10s;   // the server, openbox, the program's window
inline constexpr auto ToolTimeout = 20s;    // one run of import or xdotool

// Xvfb: one screen of the session's size. XorgDummy: Xorg with the dummy
// video driver, a virtual desktop of the session's size whose RandR
// outputs DUMMY0, DUMMY1, ... xrandr turns into monitors (modes 1920x1080
// and 1280x1024 are offered).
enum class Server { Xvfb, XorgDummy };

// Why this machine cannot run the server, if it cannot: a missing package,
// or Xorg without root.
std::optional<std::string> WhyNoServer(Server server);

struct SessionOptions {
    QSize screen{1920, 1080};
    Server server = Server::Xvfb;
    std::vector<std::string> serverArgs;   // added to the server's command line
    bool windowManager = true;
};

// The screen of the X server `environment` names (its DISPLAY), grabbed
// with import into a file in `dir`; a null image and `error` set if the
// grab failed.
QImage GrabScreen(const std::vector<std::string>& environment, const fs::path& dir, std::string& error);

// Runs argv (argv[0] a path) to its end with `environment`, its output
// appended to dir/tool.log.
ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const fs::path& dir);

// A server with openbox running on it, at most one instance of the program
// and any helpers spawned. Members end in reverse order: the program, the
// helpers, openbox, the server, then the directory.
class XSession {
public:
    explicit XSession(const SessionOptions& options);
    explicit XSession(QSize screen) : XSession(SessionOptions{screen, Server::Xvfb, {}, true}) {}
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    virtual ~XSession() = default;

    bool Ready() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const fs::path& Dir() const { return dir_.Path(); }
    // What X clients get: this server, the xcb platform and runtime, config
    // and cache directories of their own.
    const std::vector<std::string>& Environment() const { return env_; }

    // Starts `program` (the one under test by default) with `args`, and
    // `env` added to the session's environment. A second launch ends the
    // first program.
    bool Launch(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {});
    bool Launch(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env);
    Process& Program() { return *program_; }

    // Starts a helper that runs until the session ends, its output in
    // `name`.log. argv[0] is looked up on PATH.
    Process* Spawn(const std::string& name, std::vector<std::string> argv);

    // Runs a tool to its end; argv[0] is looked up on PATH.
    ToolResult Run(std::vector<std::string> argv);
    ToolResult Xdotool(const std::vector<std::string>& args);

    // The whole screen; a null image if the grab failed (see Error()).
    QImage Grab();

    // Waits for a window whose title matches `title` to be mapped, then
    // makes it the active one, so that keys reach it.
    bool ActivateWindow(const std::string& title = "^Form1$");

    // The tail of every log the session's processes wrote.
    std::string Logs() const;

private:
    bool StartXvfb(const SessionOptions& options);
    bool StartXorgDummy(const SessionOptions& options);
    // Starts argv (the server and its own arguments), with the display
    // pipe and the options' extra arguments added, its output in `log`.
    bool StartDisplayServer(std::vector<std::string> argv, const SessionOptions& options,
                            const std::string& log);
    bool StartServer(const SessionOptions& options);
    bool StartWindowManager();
    void MakeClientEnvironment(const std::string& display);

    TempDir dir_;
    std::vector<std::string> env_;
    std::string error_;
    std::unique_ptr<Process> server_;
    std::unique_ptr<Process> openbox_;
    std::vector<std::unique_ptr<Process>> helpers_;
    std::unique_ptr<Process> program_;
};

}  // namespace harness
