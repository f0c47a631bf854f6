#include "display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

namespace platform {

namespace {

const QString NoDisplayNeeded = QStringLiteral(" (--render needs no display)");

QByteArray Env(const char* name)
{
    return qgetenv(name);
}

// Whether an X server answers on DISPLAY; a refused connection, a missing
// server and a failed authorisation all count as not answering.
bool XAnswers()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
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

bool WaylandAnswers()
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
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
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
        if (XAnswers() || (Env("XDG_SESSION_TYPE") == "wayland" && WaylandAnswers()))
            return std::nullopt;
        if (WaylandAnswers()) {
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
