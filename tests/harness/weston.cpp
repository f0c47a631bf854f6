#include "weston.h"

#include <algorithm>
#include <array>
#include <thread>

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

// Weston reads no weston.ini, never blanks the output and runs its kiosk
// shell, which has no panel and gives a maximised window the whole output;
// it is ready once its socket exists.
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

    weston_ = std::make_unique<Process>(Command{{FindProgram("weston"), "--backend=headless-backend.so",
                                                 std::string("--socket=") + Socket, "--shell=kiosk-shell.so", "--no-config",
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

std::string WestonSession::Logs() const
{
    constexpr size_t Tail = 2000;
    std::string text;
    for (const char* name : {"weston.log", "program.log"}) {
        const std::string log = ReadFile(dir_.Path() / name);
        if (!log.empty())
            text += std::string("---- ") + name + "\n" + log.substr(log.size() > Tail ? log.size() - Tail : 0);
    }
    return text;
}

}  // namespace harness
