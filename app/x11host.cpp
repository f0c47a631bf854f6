#include "x11host.h"

#include <cstdlib>

#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace platform {

namespace {

QString Hex(uint32_t window)
{
    return QStringLiteral("0x") + QString::number(window, 16);
}

xcb_window_t RootOf(xcb_connection_t* connection, int screen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && it.rem > 1; ++i)
        xcb_screen_next(&it);
    return it.data->root;
}

}  // namespace

X11Host::X11Host(xcb_connection_t* connection, uint32_t window, bool root, QSize size)
    : connection_(connection), window_(window), root_(root), size_(size)
{
}

X11Host::~X11Host()
{
    delete notifier_;
    xcb_disconnect(connection_);
}

// The window's size comes from the server; selecting its structure events
// on this connection (every client may) reports its later size changes
// and its destruction. A window destroyed between the two requests fails
// the second, so a host that is accepted was alive once it was watched.
std::variant<std::unique_ptr<X11Host>, QString> X11Host::Open(std::optional<uint32_t> id)
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return QStringLiteral("cannot connect to the X display '%1'").arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    }
    const xcb_window_t root = RootOf(connection, screen);
    const xcb_window_t window = id.value_or(root);
    const auto missing = [&] {
        xcb_disconnect(connection);
        return QStringLiteral("no window %1 on the X display '%2'")
            .arg(Hex(window), QString::fromLocal8Bit(qgetenv("DISPLAY")));
    };
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return missing();
    const QSize size(geometry->width, geometry->height);
    std::free(geometry);
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask))) {
        std::free(error);
        return missing();
    }
    return std::unique_ptr<X11Host>(new X11Host(connection, window, window == root, size));
}

void X11Host::Embed(QWidget& form)
{
    form_ = &form;
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                            Qt::WindowDoesNotAcceptFocus;
    if (root_)
        flags |= Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnBottomHint;
    form.setWindowFlags(flags);
    form.installEventFilter(this);
    form.winId();
    if (!root_) {
        foreign_ = QWindow::fromWinId(window_);
        form.windowHandle()->setParent(foreign_);
    }
    form.setGeometry(0, 0, size_.width(), size_.height());
    form.show();
    if (root_)
        form.lower();
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11Host::ReadEvents);
    // Events the connection read while the host was being opened wait in
    // its queue, where the socket's notifier does not see them.
    QMetaObject::invokeMethod(this, &X11Host::ReadEvents, Qt::QueuedConnection);
}

// Input reaches the form only where the host hands it on; the host owns
// it, so none of it acts on the view.
bool X11Host::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void X11Host::ReadEvents()
{
    bool destroyed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configure->window == window_)
                size_ = QSize(configure->width, configure->height);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_)
                destroyed = true;
            break;
        default:
            break;
        }
        std::free(event);
    }
    // A display that went away leaves nothing to draw into either.
    if (xcb_connection_has_error(connection_))
        destroyed = true;
    if (destroyed) {
        notifier_->setEnabled(false);
        emit Destroyed();
        return;
    }
    if (form_ && form_->size() != size_)
        form_->resize(size_);
}

}  // namespace platform
