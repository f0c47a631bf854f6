#include "weston.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <thread>

#include <QImage>
#include <QLibraryInfo>
#include <QString>

extern char** environ;

namespace harness {

namespace {

constexpr auto WestonStartTimeout = 10s;
constexpr const char* Socket = "quorvane-wayland";

}  // namespace

std::optional<std::string> WestonSession::WhyNot()
{
    if (FindProgram("weston").empty())
        return "weston is not installed";
    const QString plugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so");
    if (!fs::exists(plugin.toStdString()))
        return "Qt's Wayland platform plugin is not installed (qt6-wayland)";
    return std::nullopt;
}

// Weston reads only its own configuration, never blanks or locks the
// output and runs its desktop shell without a panel, so that a maximised
// window has the whole output; it is ready once its socket exists. (Its
// kiosk shell would give the same geometry, but on the headless backend
// it answers a window's first frame callback and no later one, so the
// toolkit stops presenting frames after the first.) It renders with
// pixman, as its default headless renderer keeps no pixels to show, and
// its debug protocols are on for the screenshooter.
WestonSession::WestonSession(QSize output, int scale)
{
    if (const auto why = WhyNot()) {
        error_ = *why;
        return;
    }
    if (dir_.Path().empty()) {
        error_ = "cannot make a temporary directory";
        return;
    }
    const fs::path runtime = dir_.Path() / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    static const std::array<std::string, 6> replaced{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                                                     "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME="};
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (std::none_of(replaced.begin(), replaced.end(), [&](const std::string& r) { return entry.starts_with(r); }))
            env_.push_back(entry);
    }
    env_.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env_.push_back("XDG_CONFIG_HOME=" + (dir_.Path() / "config").string());
    env_.push_back("XDG_CACHE_HOME=" + (dir_.Path() / "cache").string());
    const fs::path config = dir_.Path() / "weston.ini";
    std::ofstream(config) << "[shell]\npanel-position=none\nlocking=false\n";

    weston_ = std::make_unique<Process>(Command{{FindProgram("weston"), "--backend=headless-backend.so", "--use-pixman",
                                                 std::string("--socket=") + Socket, "--shell=desktop-shell.so",
                                                 "--config=" + config.string(), "--debug",
                                                 "--idle-time=0", "--width=" + std::to_string(output.width()),
                                                 "--height=" + std::to_string(output.height()),
                                                 "--scale=" + std::to_string(scale)},
                                                env_,
                                                dir_.Path() / "weston.log"});
    const auto deadline = Clock::now() + WestonStartTimeout;
    while (!fs::exists(runtime / Socket)) {
        if (Clock::now() >= deadline || weston_->Wait(0ms)) {
            error_ = "weston did not start";
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    env_.push_back(std::string("WAYLAND_DISPLAY=") + Socket);
    env_.push_back("QT_QPA_PLATFORM=wayland");
}

bool WestonSession::Launch(const std::vector<std::string>& args)
{
    program_.reset();
    std::vector<std::string> argv{QUORVANE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    program_ = std::make_unique<Process>(Command{argv, env_, dir_.Path() / "program.log"});
    if (!program_->Started())
        error_ = "cannot start " + argv[0];
    return program_->Started();
}

QImage WestonSession::Screenshot()
{
    const fs::path shots = dir_.Path() / "shots";
    std::error_code ignored;
    fs::remove_all(shots, ignored);
    fs::create_directory(shots);
    // The screenshooter writes its picture into the directory it runs in.
    Process shooter(Command{{"/bin/sh", "-c", "cd \"$0\" && exec weston-screenshooter", shots.string()},
                            env_,
                            dir_.Path() / "screenshooter.log"});
    const auto status = shooter.Wait(WestonStartTimeout);
    if (!status || *status != 0)
        return {};
    for (const auto& entry : fs::directory_iterator(shots))
        if (entry.path().extension() == ".png")
            return QImage(QString::fromStdString(entry.path().string())).convertToFormat(QImage::Format_RGB32);
    return {};
}

std::string WestonSession::Logs() const
{
    constexpr size_t Tail = 2000;
    std::string text;
    for (const char* name : {"weston.log", "program.log", "screenshooter.log"}) {
        const std::string log = ReadFile(dir_.Path() / name);
        if (!log.empty())
            text += std::string("---- ") + name + "\n" + log.substr(log.size() > Tail ? log.size() - Tail : 0);
    }
    return text;
}

}  // namespace harness
