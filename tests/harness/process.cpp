/*
 * Helpers for the harness's child processes: finding a program on PATH, reading a whole file,
 * wording a wait status and reading one line under a deadline. Process forks and execs a Command.
 * The child's stdin comes from /dev/null, and its output is either appended to a file or left on
 * this process's own. Wait polls for the status without blocking, and Stop sends SIGTERM and then
 * SIGKILL. status_ keeps the reaped status, so once it is set neither Wait nor Stop calls waitpid
 * again.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace harness {

using std::chrono::milliseconds;

std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry stands for the current directory, so "/bin::/usr/bin" tries "."
        // second.
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string DescribeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by ") + ::strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

std::string ReadLine(int fd, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::string line;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        // The timeout is held to at least 1 ms because the deadline may pass after the loop test.
        // A negative count would make poll wait with no limit.
        if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 1))) <= 0)
            continue;
        char c = 0;
        // End of file, a read error or the newline each end the line, and the newline is not kept.
        // A timeout returns whatever was read so far.
        if (::read(fd, &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    return line;
}

Process::Process(const Command& command)
{
    // Everything the child needs is prepared here: between fork and
    // exec only async-signal-safe calls are allowed.
    std::vector<char*> argv;
    for (const std::string& a : command.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : command.env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const bool ownOutput = !command.output.empty();
    // Without an output file, out is a close-on-exec duplicate of descriptor 1 that the child
    // never uses. The child inherits 1 and 2 unchanged.
    const int out = ownOutput ? ::open(command.output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)
                              : ::fcntl(1, F_DUPFD_CLOEXEC, 0);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // pid_ stays -1 here, so Started() is false and Stop does nothing.
    if (out < 0 || in < 0) {
        if (out >= 0)
            ::close(out);
        if (in >= 0)
            ::close(in);
        return;
    }
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(in, 0);
        if (ownOutput) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        // dup2 onto the same descriptor does nothing, so an fd3 that is already 3 instead has its
        // close-on-exec flag cleared to survive execve.
        if (command.fd3 == 3)
            ::fcntl(3, F_SETFD, 0);
        else if (command.fd3 >= 0)
            ::dup2(command.fd3, 3);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(in);
}

// The wait status, once the process has ended within `timeout`.
std::optional<int> Process::Wait(Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    // The loop ends on a reaped status, on a waitpid error (pid_ set to -1 leaves nothing to wait
    // for), or at the deadline, checking every 5 ms. A zero timeout checks once.
    while (!status_ && pid_ > 0) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            status_ = status;
        else if (done < 0)
            pid_ = -1;
        else if (Clock::now() >= deadline)
            break;
        else
            std::this_thread::sleep_for(5ms);
    }
    return status_;
}

// SIGTERM, then SIGKILL if the process lingers.
void Process::Stop()
{
    // There is nothing to signal for a child never started or already reaped.
    if (pid_ <= 0 || status_)
        return;
    ::kill(pid_, SIGTERM);
    if (Wait(StopGrace))
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // This waits without a timeout, because SIGKILL cannot be ignored. Reaping the child leaves no
    // zombie and records its status.
    if (::waitpid(pid_, &status, 0) == pid_)
        status_ = status;
}

}  // namespace harness
