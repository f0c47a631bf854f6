// Child processes for the X session harness: started with an argument list
// and an environment of their own, their output in a file, and ended when
// their owner goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace harness {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline constexpr auto StopGrace = 3s;   // from SIGTERM to SIGKILL

// The path of `name` on PATH, or empty.
std::string FindProgram(const std::string& name);
std::string ReadFile(const fs::path& file);
std::string DescribeStatus(int status);

// Reads one line (such as the display number Xvfb writes once it accepts
// clients) from fd, giving up at the timeout.
std::string ReadLine(int fd, Clock::duration timeout);

// The outcome of a tool run to its end.
struct ToolResult {
    bool ok = false;
    std::string output;
    std::string error;   // why ok is false
};

struct Command {
    std::vector<std::string> argv;   // argv[0] is a path
    std::vector<std::string> env;
    fs::path output;                 // stdout and stderr, appended; empty: this process's own
    int fd3 = -1;                    // handed to the child as descriptor 3
};


// A child process, ended (SIGTERM, then SIGKILL if it lingers) when this
// goes out of scope. Children also get SIGTERM should the owning process
// itself die.
class Process {
public:
    explicit Process(const Command& command);
    ~Process() { Stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // The wait status, once the process has ended within `timeout`.
    std::optional<int> Wait(Clock::duration timeout);
    void Stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// A temporary directory of its own, removed with all it holds.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "quorvane-x-XXXXXX").string();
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
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

}  // namespace harness
