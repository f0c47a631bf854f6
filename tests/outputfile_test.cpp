#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "file_kinds.h"
#include "outputfile.h"

namespace {

using namespace filekinds;

using platform::OutputFault;
using platform::OutputTarget;

std::string Describe(const std::variant<std::monostate, OutputFault>& result)
{
    const auto* fault = std::get_if<OutputFault>(&result);
    return fault ? fault->Text() : "written";
}

struct Target {
    const char* what;
    std::function<bool(const TempDir&)> make;   // false: cannot be made here
    const char* name;                            // what the picture is written to
    const char* result;                          // "written" or the fault's text
    const char* written;                         // the file that gets the bytes, if any
    mode_t left;                                 // the type left at `name`
};

// Writes a picture to the case's name and checks what it says and what is
// on the disk afterwards.
void WriteTo(const Target& t, const TempDir& dir)
{
    const std::set<std::string> before = Entries(dir.Path());
    const std::string path = dir / t.name;

    const auto checked = platform::ResolveOutput(path);
    const auto result = platform::WriteAtomically(path, "picture");
    EXPECT_EQ(Describe(result), t.result);
    EXPECT_EQ(std::holds_alternative<OutputTarget>(checked), std::holds_alternative<std::monostate>(result))
        << "the check before the run and the write disagree";

    std::set<std::string> after = before;
    if (t.written) {
        EXPECT_EQ(Contents(dir / t.written), "picture");
        after.insert(t.written);
    }
    after.insert(t.name);
    if (t.left == 0)
        after.erase(t.name);
    EXPECT_EQ(Entries(dir.Path()), after);
    EXPECT_EQ(TypeOf(path), t.left);
}

// Each kind of name a picture can be asked for, what writing to it says,
// and what is on the disk afterwards: a node stays the node it was, a link
// stays a link, and no temporary file is left either way.
TEST(WriteAtomically, WritesOnlyRegularFilesAndNewNames)
{
    const std::string longName = std::string(300, 'n') + ".png";
    const Target targets[] = {
        {"a regular file", [](const TempDir& d) { Put(d / "a.png", "old"); return true; }, "a.png", "written",
         "a.png", S_IFREG},
        {"a new name", [](const TempDir&) { return true; }, "a.png", "written", "a.png", S_IFREG},
        {"a link to a regular file",
         [](const TempDir& d) {
             Put(d / "real.png", "old");
             return ::symlink("real.png", (d / "a.png").c_str()) == 0;
         },
         "a.png", "written", "real.png", S_IFLNK},
        {"a chain of links to a regular file",
         [](const TempDir& d) {
             Put(d / "real.png", "old");
             return ::symlink((d / "real.png").c_str(), (d / "b.png").c_str()) == 0 &&
                    ::symlink("b.png", (d / "a.png").c_str()) == 0;
         },
         "a.png", "written", "real.png", S_IFLNK},
        {"a dangling link",
         [](const TempDir& d) { return ::symlink("made.png", (d / "a.png").c_str()) == 0; }, "a.png", "written",
         "made.png", S_IFLNK},
        {"a link into a missing directory",
         [](const TempDir& d) { return ::symlink("gone/made.png", (d / "a.png").c_str()) == 0; }, "a.png",
         "No such file or directory", nullptr, S_IFLNK},
        {"a FIFO", [](const TempDir& d) { return ::mkfifo((d / "a.png").c_str(), 0666) == 0; }, "a.png",
         "a FIFO, not a regular file", nullptr, S_IFIFO},
        {"a link to a FIFO",
         [](const TempDir& d) {
             return ::mkfifo((d / "fifo").c_str(), 0666) == 0 && ::symlink("fifo", (d / "a.png").c_str()) == 0;
         },
         "a.png", "a FIFO, not a regular file", nullptr, S_IFLNK},
        {"a socket", [](const TempDir& d) { return MakeSocket(d / "a.png"); }, "a.png",
         "a socket, not a regular file", nullptr, S_IFSOCK},
        {"a directory", [](const TempDir& d) { return ::mkdir((d / "a.png").c_str(), 0777) == 0; }, "a.png",
         "a directory, not a regular file", nullptr, S_IFDIR},
        {"a loop of links",
         [](const TempDir& d) {
             return ::symlink("b.png", (d / "a.png").c_str()) == 0 && ::symlink("a.png", (d / "b.png").c_str()) == 0;
         },
         "a.png", "Too many levels of symbolic links", nullptr, S_IFLNK},
        {"a name longer than the file system allows", [](const TempDir&) { return true; }, longName.c_str(),
         "File name too long", nullptr, 0},
        {"a name with bytes that are not UTF-8", [](const TempDir&) { return true; }, "caf\xe9.png", "written",
         "caf\xe9.png", S_IFREG},
    };
    ForEachCase(targets, WriteTo);
}

// Device nodes, which only root can make, are refused like the other
// special files.
TEST(WriteAtomically, RefusesDeviceNodes)
{
    const Target targets[] = {
        {"a character device",
         [](const TempDir& d) { return ::mknod((d / "a.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         "a.png", "a character device, not a regular file", nullptr, S_IFCHR},
        {"a link to a character device",
         [](const TempDir& d) {
             return ::mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                    ::symlink("null", (d / "a.png").c_str()) == 0;
         },
         "a.png", "a character device, not a regular file", nullptr, S_IFLNK},
    };
    ForEachCase(targets, WriteTo);
}

// What is at the name is looked at again when the picture is written: a
// node that took the file's place during the run is refused and left as
// it is, and a file that took a free name's place is replaced like one
// found at the start.
TEST(WriteAtomically, LooksAgainAtTheEnd)
{
    TempDir dir;
    Put(dir / "a.png", "old");
    ASSERT_TRUE(std::holds_alternative<OutputTarget>(platform::ResolveOutput(dir / "a.png")));
    ASSERT_EQ(::unlink((dir / "a.png").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "a.png").c_str(), 0666), 0);
    EXPECT_EQ(Describe(platform::WriteAtomically(dir / "a.png", "picture")), "a FIFO, not a regular file");
    EXPECT_EQ(TypeOf(dir / "a.png"), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"a.png"});

    ASSERT_TRUE(std::holds_alternative<OutputTarget>(platform::ResolveOutput(dir / "b.png")));
    Put(dir / "b.png", "appeared");
    EXPECT_EQ(Describe(platform::WriteAtomically(dir / "b.png", "picture")), "written");
    EXPECT_EQ(Contents(dir / "b.png"), "picture");
}

// A replaced file keeps its permission bits; a new one gets 0666 less the
// umask, as any program's new file does.
TEST(WriteAtomically, KeepsPermissions)
{
    TempDir dir;
    Put(dir / "old.png", "old");
    ASSERT_EQ(::chmod((dir / "old.png").c_str(), 0640), 0);
    ASSERT_TRUE(std::holds_alternative<std::monostate>(platform::WriteAtomically(dir / "old.png", "picture")));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(std::holds_alternative<std::monostate>(platform::WriteAtomically(dir / "new.png", "picture")));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "old.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat((dir / "new.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// A write that runs out of room fails with the system's reason, keeps the
// old picture and leaves no temporary file behind.
TEST(WriteAtomically, DiskFullKeepsTheOldFile)
{
    const SmallDisk small;
    if (!small.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << small.Why();
    const std::string path = small / "a.png";
    Put(path, "old");
    const auto result = platform::WriteAtomically(path, std::string(256 * 1024, 'x'));
    EXPECT_EQ(Describe(result), "No space left on device");
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(Entries(small.Path()), std::set<std::string>{"a.png"});
}

// Runs `check` as another user (nobody) in a child process and returns its
// exit status; only root can do this.
int AsNobody(const std::function<int()>& check)
{
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t Nobody = 65534;
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(100);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a sticky directory such as /tmp another user's file cannot be
// replaced, even where it is writable, and another user's link is not
// followed: both are found before the run.
TEST(ResolveOutput, SharedStickyDirectories)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other users";
    constexpr uid_t Someone = 4242;
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string shared = dir / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string theirs = shared + "/theirs.png";
    Put(theirs, "theirs");
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    ASSERT_EQ(::chown(theirs.c_str(), Someone, Someone), 0);
    const std::string link = shared + "/link.png";
    ASSERT_EQ(::symlink((dir / "target.png").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), Someone, Someone), 0);

    const auto refusal = [](const std::string& path) {
        const auto r = platform::ResolveOutput(path);
        const auto* fault = std::get_if<OutputFault>(&r);
        return fault ? fault->Text() : std::string("allowed");
    };
    EXPECT_EQ(AsNobody([&] {
                  return refusal(theirs) == "another user's file in a sticky directory, which only its owner may replace"
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(AsNobody([&] { return refusal(shared + "/mine.png") == "allowed" ? 0 : 1; }), 0);
    EXPECT_EQ(refusal(link), "Permission denied");
    EXPECT_EQ(refusal(theirs), "allowed");   // root may replace it
}

// A termination signal that comes while the write holds it back does not
// stop the write; it ends the program (by its default action here) as
// soon as the hold ends. A hold whose work was finished keeps it, and one
// that comes later, held: the program ends by itself, with status 0.
TEST(TerminationHeld, DeliversATerminationSignalUnlessTheWorkWasFinished)
{
    for (const bool finished : {false, true}) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::to_string(signal) + (finished ? " finished" : " not finished"));
            int pipeFds[2];
            ASSERT_EQ(::pipe(pipeFds), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(pipeFds[0]);
                std::signal(signal, SIG_DFL);
                {
                    platform::TerminationHeld held;
                    ::raise(signal);
                    const char survived = 'y';
                    [[maybe_unused]] const auto n = ::write(pipeFds[1], &survived, 1);
                    if (finished)
                        held.Finished();
                }
                ::raise(signal);
                ::_exit(0);   // reached only after finished work
            }
            ::close(pipeFds[1]);
            char got = 0;
            EXPECT_EQ(::read(pipeFds[0], &got, 1), 1);
            EXPECT_EQ(got, 'y');
            ::close(pipeFds[0]);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (finished) {
                ASSERT_TRUE(WIFEXITED(status)) << status;
                EXPECT_EQ(WEXITSTATUS(status), 0);
            } else {
                ASSERT_TRUE(WIFSIGNALED(status));
                EXPECT_EQ(WTERMSIG(status), signal);
            }
        }
    }
}

}  // namespace
