#include "display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include "quitsignals.h"

namespace platform {

namespace {

const QString NoDisplayNeeded = QStringLiteral(" (--render needs no display)");

QByteArray Env(const char* name)
{
    return qgetenv(name);
}

// How long a display has to answer the probe. A local server answers in
// milliseconds and one across a network in well under a second; three
// seconds leave room for a loaded machine or a slow link, and are still
// short enough for whoever started the program to wait for the answer.
constexpr int AnswerTimeoutMs = 3000;

// Whether `probe` holds, asked in a child process: connecting to a display
// blocks for as long as the server does not answer, so the child may hang
// while this waits at most AnswerTimeoutMs. A termination signal caught
// meanwhile (see QuitPending) ends the wait at once, as not answering.
bool AnswersInTime(bool (*probe)())
{
    if (QuitPending())
        return false;
    int verdict[2];
    if (::pipe2(verdict, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(verdict[0]);
        ::close(verdict[1]);
        return false;
    }
    if (child == 0) {
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            ::signal(number, SIG_DFL);
        ::close(verdict[0]);
        const char answered = probe() ? 1 : 0;
        [[maybe_unused]] const ssize_t written = ::write(verdict[1], &answered, 1);
        ::_exit(0);
    }
    ::close(verdict[1]);
    pollfd ready[2] = {{verdict[0], POLLIN, 0}, {QuitSignalFd(), POLLIN, 0}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AnswerTimeoutMs);
    char answered = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        const int count = ::poll(ready, ready[1].fd < 0 ? 1 : 2, static_cast<int>(left.count()) + 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count > 0 && (ready[0].revents & (POLLIN | POLLHUP)) != 0) {
            if (::read(verdict[0], &answered, 1) != 1)
                answered = 0;
        }
        break;
    }
    ::close(verdict[0]);
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return answered == 1;
}

// Whether an X server answers on DISPLAY; a refused connection, a missing
// server and a failed authorisation all count as not answering.
bool XConnects()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

bool XAnswers()
{
    return AnswersInTime(XConnects);
}

// The socket a Wayland client connects to: WAYLAND_DISPLAY ("wayland-0"
// when unset), relative to XDG_RUNTIME_DIR unless it is a path.
QByteArray WaylandSocket()
{
    QByteArray name = Env("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    if (name.startsWith('/'))
        return name;
    const QByteArray dir = Env("XDG_RUNTIME_DIR");
    return dir.isEmpty() ? QByteArray() : dir + '/' + name;
}

// Whether a Wayland compositor answers on its socket: one that accepts
// the connection also has to answer a round trip, the registry's globals
// and then the done of a sync.
bool WaylandConnects()
{
    const QByteArray path = WaylandSocket();
    sockaddr_un address{};
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // wl_display (object 1): get_registry (opcode 1) as object 2, then
    // sync (opcode 0) as object 3; each message is the object, its size in
    // bytes over its opcode, and the new object's id.
    constexpr uint32_t Registry = 2;
    constexpr uint32_t Callback = 3;
    const uint32_t request[] = {1, (12u << 16) | 1u, Registry, 1, (12u << 16) | 0u, Callback};
    answers = answers && ::send(fd, request, sizeof request, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request);
    // Events until the callback's: each begins with its object and size.
    QByteArray events;
    bool done = false;
    char buffer[4096];
    while (answers && !done) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        events.append(buffer, count);
        while (events.size() >= 8) {
            uint32_t header[2];
            std::memcpy(header, events.constData(), sizeof header);
            const qsizetype size = header[1] >> 16;
            if (size < 8) {
                answers = false;
                break;
            }
            if (events.size() < size)
                break;
            done = done || header[0] == Callback;
            events.remove(0, size);
        }
    }
    ::close(fd);
    return answers && done;
}

bool WaylandAnswers()
{
    return AnswersInTime(WaylandConnects);
}

QString XMissing()
{
    const QByteArray display = Env("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("DISPLAY is not set");
    return QStringLiteral("the X display '%1' does not answer").arg(QString::fromLocal8Bit(display));
}

QString WaylandMissing()
{
    if (Env("WAYLAND_DISPLAY").isEmpty())
        return QStringLiteral("WAYLAND_DISPLAY is not set");
    return QStringLiteral("the Wayland display '%1' does not answer")
        .arg(QString::fromLocal8Bit(Env("WAYLAND_DISPLAY")));
}

// An entry's name: what comes before the first `sep`, or all of it.
QByteArray Head(const QByteArray& text, char sep)
{
    const qsizetype at = text.indexOf(sep);
    return at < 0 ? text : text.left(at);
}

bool IsWayland(const QByteArray& name)
{
    return name == "wayland" || name.startsWith("wayland-");
}

// The toolkit's platforms that need no display server of their own: the
// toolkit is left to open them.
bool IsStandalone(const QByteArray& name)
{
    static const QList<QByteArray> names = {"offscreen", "minimal", "minimalegl", "eglfs",
                                            "linuxfb",   "vnc",     "vkkhrdisplay"};
    return names.contains(name);
}

}  // namespace

// With QT_QPA_PLATFORM set, the toolkit tries its entries in order (each
// a name with options after a colon); the first that answers wins.
// Without it, Debian's Qt tries X11 only, or Wayland and then X11 in a
// Wayland session; this also tries Wayland when no X server answers, and
// tells the toolkit so.
std::optional<QString> WhyNoWindow()
{
    const QByteArray named = Env("QT_QPA_PLATFORM");
    if (named.isEmpty()) {
        if (XAnswers())
            return std::nullopt;
        if (WaylandAnswers()) {
            if (Env("XDG_SESSION_TYPE") == "wayland")
                return std::nullopt;
            qputenv("QT_QPA_PLATFORM", "wayland");
            return std::nullopt;
        }
        if (Env("DISPLAY").isEmpty() && Env("WAYLAND_DISPLAY").isEmpty())
            return QStringLiteral("cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set") +
                   NoDisplayNeeded;
        return QStringLiteral("cannot open a window: ") + XMissing() + QStringLiteral(" and ") + WaylandMissing() +
               NoDisplayNeeded;
    }
    QStringList missing;
    for (const QByteArray& entry : named.split(';')) {
        const QByteArray name = Head(entry, ':');
        if (name.isEmpty())
            continue;
        if (name == "xcb") {
            if (XAnswers())
                return std::nullopt;
            missing << XMissing();
        } else if (IsWayland(name)) {
            if (WaylandAnswers())
                return std::nullopt;
            missing << WaylandMissing();
        } else if (IsStandalone(name)) {
            return std::nullopt;
        } else {
            missing << QStringLiteral("QT_QPA_PLATFORM names the unknown platform '%1'")
                           .arg(QString::fromLocal8Bit(name));
        }
    }
    return QStringLiteral("cannot open a window: ") + missing.join(QStringLiteral(" and ")) + NoDisplayNeeded;
}

std::optional<QString> WhyNoX11(const QString& option)
{
    const QByteArray named = Env("QT_QPA_PLATFORM");
    if (!named.isEmpty() && Head(Head(named, ';'), ':') != "xcb")
        return option + QStringLiteral(" draws into an X11 window, but QT_QPA_PLATFORM is '%1'")
                            .arg(QString::fromLocal8Bit(named));
    if (!XAnswers())
        return option + QStringLiteral(" draws into an X11 window, but ") + XMissing();
    if (named.isEmpty())
        qputenv("QT_QPA_PLATFORM", "xcb");
    return std::nullopt;
}

}  // namespace platform
