#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include <QObject>
#include <QSize>
#include <QString>

struct xcb_connection_t;
class QSocketNotifier;
class QWidget;
class QWindow;

namespace platform {

// A window of another program that the picture is drawn into, as a screen
// saver's window or a test's. The host keeps a connection of its own to
// the X display to learn the window's size from the server (the toolkit's
// view of a foreign window has none) and to hear when it changes size or
// is destroyed.
class X11Host : public QObject {
    Q_OBJECT

public:
    ~X11Host() override;

    // Opens the window `id`, or the screen's root window without one.
    // Fails with one line naming the window when it does not exist. Needs
    // no application object; Embed does.
    static std::variant<std::unique_ptr<X11Host>, QString> Open(std::optional<uint32_t> id);

    QSize Size() const { return size_; }

    // Shows `form` inside the host, filling it and following its size. The
    // form takes no input: pointer and keyboard stay the host's. On the
    // root window the form is a window of its own covering the screen,
    // kept below the others, as a desktop background is.
    void Embed(QWidget& form);

signals:
    // The host window is gone (the form's window with it).
    void Destroyed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    X11Host(xcb_connection_t* connection, uint32_t window, bool root, QSize size);
    void ReadEvents();

    xcb_connection_t* connection_;
    uint32_t window_;
    bool root_;
    QSize size_;
    QWidget* form_ = nullptr;
    QWindow* foreign_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
