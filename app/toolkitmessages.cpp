#include "toolkitmessages.h"

#include <unistd.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace platform {

namespace {

QtMessageHandler previous = nullptr;
// The toolkit's threads speak too, its X11 event reader among them.
std::mutex heldLock;
bool started = false;   // guarded by heldLock
// The toolkit's X connection once it is up; null on other platforms.
std::atomic<xcb_connection_t*> connection = nullptr;

struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<Held>& HeldMessages()
{
    static QList<Held> held;
    return held;
}

// The display the toolkit was to connect to, as the probe names it.
QString Display()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("wayland")) {
        const QByteArray name = qgetenv("WAYLAND_DISPLAY");
        return QStringLiteral("the Wayland display '%1'")
            .arg(QString::fromLocal8Bit(name.isEmpty() ? QByteArray("wayland-0") : name));
    }
    return QStringLiteral("the X display '%1'").arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
}

[[noreturn]] void Die(const QString& line, int status)
{
    const QByteArray text = QByteArrayLiteral("quorvane: ") + line.toLocal8Bit() + '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.constData(), static_cast<size_t>(text.size()));
    ::_exit(status);
}

bool ConnectionBroke()
{
    xcb_connection_t* const x = connection.load();
    return x && xcb_connection_has_error(x);
}

void Pass(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (previous)
        previous(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, text)));
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    // What the X11 platform says before Xlib prints its own lines on a
    // broken connection and exits.
    if (text.startsWith(QLatin1String("The X11 connection broke")))
        Die(QStringLiteral("the connection to %1 broke").arg(Display()), 1);
    // A request caught by the server's going away (a shared-memory
    // segment for the window's pixels, say) may complain before the
    // toolkit notices; whatever it says then is about the same loss.
    if (ConnectionBroke())
        Die(QStringLiteral("the connection to %1 broke").arg(Display()), 1);
    {
        const std::lock_guard lock(heldLock);
        if (!started) {
            if (type == QtFatalMsg)
                Die(QStringLiteral("cannot open a window: %1 does not answer").arg(Display()), 2);
            HeldMessages().append({type, QByteArray(context.category), text});
            return;
        }
    }
    Pass(type, context, text);
}

}  // namespace

void CatchToolkitMessages()
{
    previous = qInstallMessageHandler(OnMessage);
}

void ToolkitStarted()
{
    if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        connection = x11->connection();
    // What the toolkit said while the connection was lost under it is
    // about that loss.
    if (ConnectionBroke())
        Die(QStringLiteral("the connection to %1 broke").arg(Display()), 1);
    const std::lock_guard lock(heldLock);
    started = true;
    for (const Held& held : HeldMessages()) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        Pass(held.type, context, held.text);
    }
    HeldMessages().clear();
}

}  // namespace platform
