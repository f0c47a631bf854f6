#include "outputfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// As many links as the kernel follows in one lookup.
constexpr int MaxLinks = 40;

OutputFault Errno(int error)
{
    return {error, {}};
}

// Every kind of file but a regular one is refused by name.
OutputFault NotRegular(mode_t mode)
{
    const char* kind = S_ISDIR(mode)    ? "a directory"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISFIFO(mode) ? "a FIFO"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a special file";
    return {0, std::string(kind) + ", not a regular file"};
}

// The directory part and the last component of a path; "." for a bare
// name, "/" for a name in the root.
std::pair<std::string, std::string> Split(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A link in a sticky directory anyone may write to is followed only when
// it belongs to us or to the directory's owner: the rule the kernel keeps
// for such links when it follows them itself, against links planted in
// shared directories like /tmp.
bool MayFollow(const struct stat& link, const std::string& directory)
{
    struct stat dir {};
    if (::stat(directory.c_str(), &dir) != 0)
        return true;   // the lookup through it will say what is wrong
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// In a sticky directory only the file's owner, the directory's owner or
// root may rename over a file.
bool MayReplace(const struct stat& file, const std::string& directory)
{
    struct stat dir {};
    if (::stat(directory.c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX))
        return true;
    const uid_t me = ::geteuid();
    return me == 0 || file.st_uid == me || dir.st_uid == me;
}

std::variant<OutputTarget, OutputFault> CheckNew(const std::string& directory, const std::string& name)
{
    struct stat dir {};
    if (::stat(directory.c_str(), &dir) != 0)
        return Errno(errno);
    if (!S_ISDIR(dir.st_mode))
        return Errno(ENOTDIR);
    // Not every file system refuses an overlong name on lookup.
    errno = 0;
    const long longest = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    if (longest > 0 && name.size() > static_cast<size_t>(longest))
        return Errno(ENAMETOOLONG);
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return Errno(errno);
    return OutputTarget{directory, name, false};
}

std::variant<OutputTarget, OutputFault> CheckExisting(const std::string& path, const struct stat& file,
                                                      const std::string& directory, const std::string& name)
{
    // The file is replaced by a new one made in its directory, and only a
    // file that may be written is replaced.
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return Errno(errno);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return Errno(errno);
    if (!MayReplace(file, directory))
        return OutputFault{0, "another user's file in a sticky directory, which only its owner may replace"};
    return OutputTarget{directory, name, true};
}

std::string TemporaryName()
{
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = ".quorvane-";
    for (int i = 0; i < 8; ++i)
        name += Letters[random() % (sizeof Letters - 1)];
    return name;
}

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, returning 0 or the errno value of a failed close (some
    // file systems report a failed write only here).
    int Close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// Renames the finished temporary file over the target, unless the target
// has become something other than a regular file meanwhile. A name that
// was free is taken without replacing whatever may have appeared there
// since the last look; a regular file that appeared is replaced as one
// found at the start would have been.
std::variant<std::monostate, OutputFault> Commit(int dir, const std::string& temporary, const std::string& name)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat now {};
        if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(now.st_mode))
                return NotRegular(now.st_mode);
            if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0)
                return Errno(errno);
            return std::monostate{};
        }
        if (errno != ENOENT)
            return Errno(errno);
        if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0)
            return std::monostate{};
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the flag: the plain rename, checked just before.
            if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0)
                return Errno(errno);
            return std::monostate{};
        }
        if (errno != EEXIST)
            return Errno(errno);
    }
    return Errno(EEXIST);
}

}  // namespace

std::string OutputFault::Text() const
{
    return reason.empty() ? std::string(std::strerror(error)) : reason;
}

// The chain of links is followed one link at a time, so that the check
// sees each link and what the last one ends at, whether that exists or
// not (a dangling link names the file to make).
std::variant<OutputTarget, OutputFault> ResolveOutput(const std::string& path)
{
    std::string current = path;
    for (int links = 0; links <= MaxLinks; ++links) {
        if (current.empty())
            return Errno(ENOENT);
        const auto [directory, name] = Split(current);
        if (name.empty())
            return Errno(EISDIR);
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return Errno(errno);
            return CheckNew(directory, name);
        }
        if (S_ISREG(st.st_mode))
            return CheckExisting(current, st, directory, name);
        if (!S_ISLNK(st.st_mode))
            return NotRegular(st.st_mode);
        if (!MayFollow(st, directory))
            return Errno(EACCES);
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0)
            return Errno(errno);
        if (static_cast<size_t>(n) >= target.size())
            return Errno(ENAMETOOLONG);   // the link grew while being read
        target.resize(static_cast<size_t>(n));
        current = target.front() == '/' ? target : directory + "/" + target;
    }
    return Errno(ELOOP);
}

TerminationHeld::TerminationHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

TerminationHeld::~TerminationHeld()
{
    sigset_t after = previous_;
    if (finished_) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction action {};
            if (::sigaction(signal, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) &&
                action.sa_handler == SIG_DFL)
                sigaddset(&after, signal);
        }
    }
    pthread_sigmask(SIG_SETMASK, &after, nullptr);
}

std::variant<std::monostate, OutputFault> WriteAtomically(const std::string& path, std::string_view bytes,
                                                          LastWrite last)
{
    const auto resolved = ResolveOutput(path);
    if (const auto* fault = std::get_if<OutputFault>(&resolved))
        return *fault;
    const OutputTarget& target = std::get<OutputTarget>(resolved);

    // From here on the directory is held open, so the temporary file, the
    // last look at the target and the rename all happen in the one
    // directory that was checked.
    Fd dir(::open(target.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return Errno(errno);
    struct stat before {};
    const bool existed = ::fstatat(dir.get(), target.name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0;
    if (!existed && errno != ENOENT)
        return Errno(errno);
    if (existed && !S_ISREG(before.st_mode))
        return NotRegular(before.st_mode);

    // Declared before the temporary file's name, so the signals are let
    // through only after `discard` or the rename has dealt with it.
    TerminationHeld held;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryName();
        fd = ::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return Errno(errno);
    }
    if (fd < 0)
        return Errno(EEXIST);
    Fd file(fd);
    const auto discard = [&](OutputFault fault) {
        if (file.get() >= 0)
            file.Close();
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return fault;
    };

    // A replaced file keeps its permissions; where the file system cannot
    // store them the picture is written all the same.
    if (existed)
        ::fchmod(file.get(), before.st_mode & 0777);
    if (const int error = WriteAll(file.get(), bytes))
        return discard(Errno(error));
    if (::fsync(file.get()) != 0)
        return discard(Errno(errno));
    if (const int error = file.Close())
        return discard(Errno(error));
    const auto committed = Commit(dir.get(), temporary, target.name);
    if (const auto* fault = std::get_if<OutputFault>(&committed))
        return discard(*fault);
    // The rename itself reaches the disk with the directory; a directory
    // that cannot be synced still holds the complete file.
    ::fsync(dir.get());
    if (last == LastWrite::Yes)
        held.Finished();
    return std::monostate{};
}

std::optional<std::string> PosixOutputFiles::Check(const std::string& path)
{
    const auto resolved = ResolveOutput(path);
    if (const auto* fault = std::get_if<OutputFault>(&resolved))
        return fault->Text();
    return std::nullopt;
}

std::optional<std::string> PosixOutputFiles::Write(const std::string& path, std::string_view bytes)
{
    const auto written = WriteAtomically(path, bytes, last_);
    if (const auto* fault = std::get_if<OutputFault>(&written))
        return fault->Text();
    return std::nullopt;
}

}  // namespace platform
