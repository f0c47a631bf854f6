// The command users run. It blocks the signals that ask the program to
// quit and replaces itself with the program proper, which installs its
// handlers and only then unblocks them.
//
// Loading the toolkit's libraries takes the program proper tens of
// milliseconds before its first line runs; a quit signal arriving then
// would meet its default action and end the process with 128 plus the
// signal's number. The signal mask survives exec and a blocked signal
// stays pending, so a request made at any moment waits for the handler.
// This launcher needs only the C library, which loads in a fraction of a
// millisecond, and it blocks the signals as the first thing it does.
//
// It uses nothing of the C++ library, so it links without it.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#ifndef QUORVANE_PROGRAM
#error "QUORVANE_PROGRAM: the program's path relative to this launcher's directory"
#endif

int main(int, char* argv[])
{
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGHUP);
    sigprocmask(SIG_BLOCK, &quit, nullptr);

    // The program lies at a fixed place relative to this file, wherever
    // the two are installed; the kernel names this file, not argv[0].
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    const char* slash = length > 0 ? static_cast<const char*>(memrchr(path, '/', static_cast<size_t>(length))) : nullptr;
    const size_t directory = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    const size_t relative = sizeof QUORVANE_PROGRAM;   // with its terminating zero
    if (length <= 0 || !slash || static_cast<size_t>(length) >= sizeof path || directory + relative > sizeof path) {
        std::fputs("quorvane: cannot find where this program is installed (/proc/self/exe)\n", stderr);
        return 1;
    }
    std::memcpy(path + directory, QUORVANE_PROGRAM, relative);
    execv(path, argv);
    std::fprintf(stderr, "quorvane: cannot run %s: %s\n", path, std::strerror(errno));
    return 1;
}
