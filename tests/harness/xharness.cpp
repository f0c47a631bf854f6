// The harness on the command line, for the bench scripts:
//
//   xharness session [--screen WxH] [--fbdir DIR] -- command [args...]
//       runs command in a session of its own (Xvfb on a free display and
//       openbox), with the session's DISPLAY, xcb platform and XDG
//       directories; ends the session when the command ends and exits
//       with its status. With --fbdir the server keeps its screen in a
//       file in DIR, for `xharness intro`.
//   xharness intro --fbdir DIR [--screen WxH]
//       waits until the centre of that screen (by default 1920x1080)
//       shows the intro's squares, larger than the final ones, and prints
//       their size; exits 1 if the maze shows its final squares first or
//       nothing shows within 30 s.
//   xharness steps --seed N [--client WxH]
//       grabs the screen of $DISPLAY and prints how many steps the run of
//       seed N (in a client area of WxH, by default the screen's size)
//       has taken.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "framebuffer.h"
#include "screen.h"
#include "steps.h"
#include "xsession.h"

extern char** environ;

namespace {

using namespace harness;

int Usage()
{
    std::cerr << "usage: xharness session [--screen WxH] [--fbdir DIR] -- command [args...]\n"
                 "       xharness steps --seed N [--client WxH]\n"
                 "       xharness intro --fbdir DIR [--screen WxH]\n";
    return 2;
}

bool ParseSize(const std::string& text, QSize& size)
{
    int width = 0;
    int height = 0;
    char x = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &rest) != 3 || x != 'x' || width <= 0 ||
        height <= 0)
        return false;
    size = QSize(width, height);
    return true;
}

int RunSession(const std::vector<std::string>& args)
{
    SessionOptions options;
    size_t i = 0;
    for (; i < args.size() && args[i] != "--"; ++i) {
        if (args[i] == "--screen" && i + 1 < args.size() && ParseSize(args[i + 1], options.screen))
            ++i;
        else if (args[i] == "--fbdir" && i + 1 < args.size())
            options.serverArgs = {"-fbdir", args[++i]};
        else
            return Usage();
    }
    if (i + 1 >= args.size())
        return Usage();
    std::vector<std::string> command(args.begin() + static_cast<long>(i) + 1, args.end());
    command[0] = FindProgram(command[0]).empty() ? command[0] : FindProgram(command[0]);

    XSession session(options);
    if (!session.Ready()) {
        std::cerr << "xharness: " << session.Error() << "\n" << session.Logs();
        return 1;
    }
    // The command keeps this process's standard output and error.
    std::vector<std::string> env = session.Environment();
    env.push_back("XHARNESS_DIR=" + session.Dir().string());
    Process child(Command{command, env, {}});
    if (!child.Started()) {
        std::cerr << "xharness: cannot start " << command[0] << "\n";
        return 1;
    }
    std::optional<int> status;
    while (!(status = child.Wait(std::chrono::hours(1)))) {
    }
    if (WIFEXITED(*status))
        return WEXITSTATUS(*status);
    std::cerr << "xharness: " << command[0] << ": " << DescribeStatus(*status) << "\n";
    return 1;
}

int PrintSteps(const std::vector<std::string>& args)
{
    std::optional<uint64_t> seed;
    QSize client;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--seed")
            seed = std::strtoull(args[i + 1].c_str(), nullptr, 10);
        else if (args[i] != "--client" || !ParseSize(args[i + 1], client))
            return Usage();
    }
    if (!seed || args.size() % 2 != 0)
        return Usage();

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    const TempDir dir;
    std::string error;
    const QImage picture = GrabScreen(env, dir.Path(), error);
    if (picture.isNull()) {
        std::cerr << "xharness: " << error << "\n";
        return 1;
    }
    const auto steps = StepsShown(picture, *seed, client.isEmpty() ? picture.size() : client, error);
    if (!steps) {
        std::cerr << "xharness: " << error << "\n";
        return 1;
    }
    std::cout << *steps << "\n";
    return 0;
}

int WaitForIntro(const std::vector<std::string>& args)
{
    std::string dir;
    QSize screen(1920, 1080);
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--fbdir")
            dir = args[i + 1];
        else if (args[i] != "--screen" || !ParseSize(args[i + 1], screen))
            return Usage();
    }
    if (dir.empty() || args.size() % 2 != 0)
        return Usage();
    const Framebuffer frame(dir);
    if (!frame.Ready()) {
        std::cerr << "xharness: " << frame.Error() << "\n";
        return 1;
    }
    const QRect centre = CentreOf(screen);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const QImage region = frame.Region(centre);
        if (Shows(region, region.rect(), Paint::Wall)) {
            if (const auto lattice = FindLattice(region, region.rect())) {
                std::cout << lattice->size << std::endl;
                return lattice->size > Square ? 0 : 1;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::cerr << "xharness: nothing showed at the centre of the screen\n";
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "session")
        return RunSession(rest);
    if (args[0] == "steps")
        return PrintSteps(rest);
    if (args[0] == "intro")
        return WaitForIntro(rest);
    return Usage();
}
