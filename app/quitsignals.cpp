#include "quitsignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <QSocketNotifier>

namespace platform {

namespace {

// The pattern of Qt's documentation for Unix signals: a signal handler may
// only call async-signal-safe functions, so it writes one byte into a
// socket pair, and a QSocketNotifier on the other end turns the byte into
// an ordinary call on the UI thread. The byte also waits in the socket for
// a notifier that is created later.
int quitFds[2] = {-1, -1};   // [0] written by the handler, [1] read on the UI thread

constexpr int QuitSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

void OnQuitSignal(int number)
{
    const int saved = errno;
    // The signal's number, so that a run that gives the signals back can
    // take the default action of the one that came.
    const char byte = static_cast<char>(number);
    // A full socket already holds a pending request; nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(quitFds[0], &byte, 1);
    errno = saved;
}

}  // namespace

void CatchQuitSignals()
{
    if (quitFds[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, quitFds) != 0) {
        std::perror("quorvane: socketpair");
        std::exit(EXIT_FAILURE);
    }
    // With standard input, output or error closed, the pair would take
    // their numbers, and what is printed to them would go into the socket.
    for (int& fd : quitFds) {
        if (fd > STDERR_FILENO)
            continue;
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) {
            std::perror("quorvane: fcntl");
            std::exit(EXIT_FAILURE);
        }
        ::close(fd);
        fd = moved;
    }
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // The handler runs once per signal: its default action comes back, so
    // that the same signal sent again ends a program whose UI thread no
    // longer answers.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigset_t numbers;
    sigemptyset(&numbers);
    for (const int number : QuitSignalNumbers) {
        ::sigaction(number, &action, nullptr);
        sigaddset(&numbers, number);
    }
    // The launcher blocks them before the program is loaded; one that came
    // meanwhile is pending and reaches the handler now.
    ::pthread_sigmask(SIG_UNBLOCK, &numbers, nullptr);
}

int QuitSignalFd()
{
    return quitFds[1];
}

bool QuitPending()
{
    if (quitFds[1] < 0)
        return false;
    pollfd ready{quitFds[1], POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

void ReleaseQuitSignals()
{
    if (quitFds[0] < 0)
        return;
    for (const int number : QuitSignalNumbers)
        ::signal(number, SIG_DFL);
    char bytes[16];
    const ssize_t count = ::read(quitFds[1], bytes, sizeof bytes);
    for (ssize_t i = 0; i < count; ++i)
        ::raise(bytes[i]);
    ::close(quitFds[0]);
    ::close(quitFds[1]);
    quitFds[0] = quitFds[1] = -1;
}

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent),
      quit_(std::move(quit)),
      notifier_(new QSocketNotifier(quitFds[1], QSocketNotifier::Read, this))
{
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::Drain);
}

void QuitSignals::Drain()
{
    char bytes[16];
    bool caught = false;
    while (::read(quitFds[1], bytes, sizeof bytes) > 0)
        caught = true;
    if (caught)
        quit_();
}

}  // namespace platform
