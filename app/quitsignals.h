#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM, SIGINT and SIGHUP as a request to quit, delivered on the UI
// thread. CatchQuitSignals installs the handlers and unblocks the signals
// (the launcher starts the program with them blocked); it should come
// first in main, before any thread exists. A signal that arrives before a
// QuitSignals object listens is kept and delivered as soon as one does.
// A second one of the same kind takes its default action.
void CatchQuitSignals();

// Gives the signals their default actions back, for a run that has no
// window to close; one caught until then takes its default action now.
void ReleaseQuitSignals();

// Whether a caught signal waits for a listener.
bool QuitPending();

// What becomes readable when a signal is caught, for waits before the
// event loop runs; -1 until CatchQuitSignals.
int QuitSignalFd();

// Runs `quit` on the UI thread, from the event loop, when signals have
// been caught (once for signals that come together). Needs
// CatchQuitSignals and a QCoreApplication.
class QuitSignals : public QObject {
public:
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);

private:
    void Drain();

    std::function<void()> quit_;
    QSocketNotifier* notifier_;
};

}  // namespace platform
