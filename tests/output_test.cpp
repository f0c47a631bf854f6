// The program run as a process, asked to write its picture to every kind
// of name: what it says, its exit status and what is left on the disk.
// Arguments are passed as bytes, as a shell passes them.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "file_kinds.h"

namespace {

using namespace filekinds;

using namespace std::chrono_literals;

constexpr auto ProcessTimeout = 60s;
constexpr auto PollInterval = 5ms;
const char* const PngSignature = "\x89PNG\r\n\x1a\n";

bool IsPng(const std::string& path)
{
    return Contents(path).rfind(PngSignature, 0) == 0;
}

struct Outcome {
    int status = -1;   // exit status, -1 for a signal or a timeout
    std::string out;
    std::string err;
};

enum class Stdout { File, Full, Closed };

// Runs the program with these argument bytes on the offscreen platform,
// its output into files of a directory of its own.
Outcome Quorvane(const std::vector<std::string>& args, Stdout stdoutTo = Stdout::File,
                 const std::string& platform = "offscreen")
{
    TempDir logs;
    const std::string out = logs / "out";
    const std::string err = logs / "err";
    std::vector<char*> argv{const_cast<char*>(QUORVANE_EXE)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", logs.Path().c_str(), 1);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(e, 2);
        if (stdoutTo == Stdout::Closed) {
            ::close(1);
        } else {
            const int o = stdoutTo == Stdout::Full ? ::open("/dev/full", O_WRONLY)
                                                   : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, 1);
        }
        ::execv(QUORVANE_EXE, argv.data());
        ::_exit(127);
    }
    Outcome o;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + ProcessTimeout;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(PollInterval);
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the program did not end";
        return o;
    }
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = Contents(out);
    o.err = Contents(err);
    return o;
}

std::vector<std::string> Render(const std::string& path)
{
    return {"--render", path, "--size", "200x160", "--seed", "3"};
}

struct Target {
    const char* what;
    std::function<bool(const TempDir&)> make;   // false: cannot be made here
    std::string name;                            // the file name given
    int status;
    const char* says;                            // what follows "cannot write NAME: ", or nothing
    const char* written;                         // the file that gets the picture, if any
    mode_t left;                                 // the type left at the name
};

// Renders to the case's name and checks the status, what is said and what
// is on the disk afterwards.
void RenderTo(const Target& t, const TempDir& dir)
{
    std::set<std::string> expected = Entries(dir.Path());
    const std::string path = dir / t.name;

    const Outcome o = Quorvane(Render(path));
    EXPECT_EQ(o.status, t.status);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, t.says ? "quorvane: --render cannot write " + path + ": " + t.says + "\n" : "");
    if (t.written) {
        EXPECT_TRUE(IsPng(dir / t.written));
        expected.insert(t.written);
    }
    if (t.left != 0)
        expected.insert(t.name);
    EXPECT_EQ(Entries(dir.Path()), expected);
    EXPECT_EQ(TypeOf(path), t.left);
}

// Only a regular file, a new name, or a link ending at either is written;
// anything else is refused before the run, on one line, with the node left
// as it was. A link written through stays a link.
TEST(OutputTargets, EachKindOfNameGetsItsAnswer)
{
    const std::string longName = std::string(300, 'n') + ".png";
    const Target targets[] = {
        {"a regular file", [](const TempDir& d) { Put(d / "x.png", "old"); return true; }, "x.png", 0, nullptr,
         "x.png", S_IFREG},
        {"a new name", [](const TempDir&) { return true; }, "x.png", 0, nullptr, "x.png", S_IFREG},
        {"a link to a regular file",
         [](const TempDir& d) {
             Put(d / "real.png", "old");
             return ::symlink("real.png", (d / "x.png").c_str()) == 0;
         },
         "x.png", 0, nullptr, "real.png", S_IFLNK},
        {"a dangling link", [](const TempDir& d) { return ::symlink("made.png", (d / "x.png").c_str()) == 0; },
         "x.png", 0, nullptr, "made.png", S_IFLNK},
        {"a FIFO", [](const TempDir& d) { return ::mkfifo((d / "x.png").c_str(), 0666) == 0; }, "x.png", 2,
         "a FIFO, not a regular file", nullptr, S_IFIFO},
        {"a socket", [](const TempDir& d) { return MakeSocket(d / "x.png"); }, "x.png", 2,
         "a socket, not a regular file", nullptr, S_IFSOCK},
        {"a directory", [](const TempDir& d) { return ::mkdir((d / "x.png").c_str(), 0777) == 0; }, "x.png", 2,
         "a directory, not a regular file", nullptr, S_IFDIR},
        {"a name that is not UTF-8", [](const TempDir&) { return true; }, "caf\xe9.png", 0, nullptr, "caf\xe9.png",
         S_IFREG},
        {"a name longer than the file system allows", [](const TempDir&) { return true; }, longName, 2,
         "File name too long", nullptr, 0},
    };
    ForEachCase(targets, RenderTo);
}

// Device nodes, which only root can make, are refused like the other
// special files.
TEST(OutputTargets, DeviceNodesAreRefused)
{
    const Target targets[] = {
        {"a character device",
         [](const TempDir& d) { return ::mknod((d / "x.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         "x.png", 2, "a character device, not a regular file", nullptr, S_IFCHR},
        {"a link to a character device",
         [](const TempDir& d) {
             return ::mknod((d / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 &&
                    ::symlink("full", (d / "x.png").c_str()) == 0;
         },
         "x.png", 2, "a character device, not a regular file", nullptr, S_IFLNK},
    };
    ForEachCase(targets, RenderTo);
}

// Two names that differ only in a byte that is not UTF-8 are two files.
TEST(OutputTargets, NamesThatAreNotUtf8AreNotConfused)
{
    TempDir dir;
    ASSERT_EQ(Quorvane(Render(dir / "caf\xe9.png")).status, 0);
    ASSERT_EQ(Quorvane(Render(dir / "caf\xe8.png")).status, 0);
    EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"caf\xe8.png", "caf\xe9.png"}));
}

// A disk that fills up while the picture is written: one line with the
// system's reason, status 1, the old file as it was, no temporary file.
TEST(OutputTargets, DiskFullIsOneLineAndKeepsTheOldFile)
{
    const SmallDisk small;
    if (!small.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << small.Why();
    const std::string path = small / "x.png";
    Put(path, "old");
    // What room is left is taken.
    Put(small / "filler", std::string(64 * 1024, 'f'));
    const Outcome o = Quorvane(Render(path));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quorvane: cannot write " + path + ": No space left on device\n");
    EXPECT_TRUE(Contents(path) == "old");
    EXPECT_EQ(Entries(small.Path()), (std::set<std::string>{"filler", "x.png"}));
}

// The picture of a maximised window's run is too large for the screen the
// window gets: refused before the window opens, not when the run ends.
TEST(OutputTargets, SavedPictureTooLargeForTheScreenIsRefusedAtTheStart)
{
    TempDir dir;
    const std::string screen = dir / "8k.json";
    Put(screen, R"({"screens":[{"name":"S","x":0,"y":0,"width":7680,"height":4320,)"
                R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    const Outcome o = Quorvane({"--save", dir / "x.png", "--scale", "26"}, Stdout::File,
                               "offscreen:configfile=" + screen);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "quorvane: --scale 26 is too large for a 7680x4320 window: its picture would be over 16384 "
                     "pixels a side\n");
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"8k.json"});
}

// Help and version that cannot reach standard output fail, as the
// standard tools do.
TEST(StandardOutput, WriteErrorsAreReported)
{
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const Outcome full = Quorvane({option}, Stdout::Full);
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "quorvane: cannot write to standard output: No space left on device\n");
        const Outcome closed = Quorvane({option}, Stdout::Closed);
        EXPECT_EQ(closed.status, 1);
        EXPECT_EQ(closed.err, "quorvane: cannot write to standard output: Bad file descriptor\n");
    }
}

}  // namespace
