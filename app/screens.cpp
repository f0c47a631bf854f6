#include "screens.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QStringList>
#include <QWidget>

namespace platform {

std::variant<QScreen*, QString> ScreenNamed(const QString& name)
{
    QStringList names;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
        names << screen->name();
    }
    if (names.isEmpty())
        return QStringLiteral("no screen called \"%1\": the display has no screens").arg(name);
    return QStringLiteral("no screen called \"%1\"; the screens are %2").arg(name, names.join(QStringLiteral(", ")));
}

namespace {

int terminationPipe[2] = {-1, -1};

// Async-signal-safe: one write, errno preserved. A full pipe already
// holds a pending request. The signal's default action comes back, so a
// second one ends a program whose UI thread no longer answers.
extern "C" void RequestTermination(int signal)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(terminationPipe[1], &byte, 1);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    errno = saved;
}

}  // namespace

void CloseOnTermination(QWidget& window)
{
    if (terminationPipe[0] < 0) {
        if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = RequestTermination;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(signal, &action, nullptr);
    }
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char bytes[16];
        while (::read(terminationPipe[0], bytes, sizeof bytes) > 0) {
        }
        window.close();
    });
}

}  // namespace platform
