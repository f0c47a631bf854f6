// Files of every kind for the tests of writing the picture: reading and
// writing bytes, the names in a directory, the type at a name, and nodes
// that are not regular files.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness/process.h"

namespace filekinds {

using harness::TempDir;

inline std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Put(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names in `dir` as bytes, whatever their encoding.
inline std::set<std::string> Entries(const std::string& dir)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        names.insert(entry.path().filename().string());
    return names;
}

// The type bits of what is at `path` itself (a link is not followed), or 0.
inline mode_t TypeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Binds a Unix socket at `path` and closes it, leaving the socket file.
inline bool MakeSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Runs `check(t, dir)` for each case `t` of a table, in a fresh directory
// where `t.make` has made what the case needs. Where that cannot be done
// here (making a device node needs root), the test is skipped, with the
// system's reason; such cases are kept in tables of their own.
template <class Cases, class Check>
void ForEachCase(const Cases& cases, const Check& check)
{
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        TempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        if (!t.make(dir))
            GTEST_SKIP() << "cannot make " << t.what << " here: " << std::strerror(errno);
        check(t, dir);
    }
}

// A 64 KiB tmpfs mounted in a temporary directory of its own, for a disk
// that fills up; unmounted at the end. Mounting needs privileges a test
// may lack; failing to make the directory fails the test.
class SmallDisk {
public:
    SmallDisk() : path_(dir_ / "small")
    {
        if (::mkdir(path_.c_str(), 0755) != 0) {
            ADD_FAILURE() << "cannot make " << path_ << ": " << std::strerror(errno);
            return;
        }
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted_)
            why_ = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    TempDir dir_;
    std::string path_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace filekinds
