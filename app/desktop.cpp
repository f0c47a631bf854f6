/*
 * Desktop helpers for the form: key tracking, cursor position, monitor choice, high-DPI setup,
 * process end, title font and error boxes. KeyState records held keys from the key events routed
 * to Handle; CursorPos and ScreenUnderPointer read the cursor; EndAfterWindow ends the process
 * once the window has closed.
 */
#include "desktop.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include "device.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizer builds define this, so EndAfterWindow returns the status for a normal teardown instead
// of calling _Exit.
#define QUORVANE_CHECKED_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVANE_CHECKED_AT_EXIT 1
#endif
#endif

namespace platform {

bool KeyState::Handle(const QKeyEvent& event)
{
    using form::Key;
    Key key;
    switch (event.key()) {
    case Qt::Key_Left: key = Key::Left; break;
    case Qt::Key_Right: key = Key::Right; break;
    case Qt::Key_Up: key = Key::Up; break;
    case Qt::Key_Down: key = Key::Down; break;
    case Qt::Key_Plus:
        // A plus without the keypad modifier is not claimed, so the form passes it on to QWidget.
        if (!(event.modifiers() & Qt::KeypadModifier))
            return false;
        key = Key::Add;
        break;
    case Qt::Key_Minus:
        if (!(event.modifiers() & Qt::KeypadModifier))
            return false;
        key = Key::Subtract;
        break;
    default:
        return false;
    }
    // Auto-repeats are claimed but change nothing; a press sets the key held and a release clears
    // it.
    if (!event.isAutoRepeat())
        held_[static_cast<size_t>(key)] = event.type() == QEvent::KeyPress;
    return true;
}

QPoint CursorPos(const QWidget& window)
{
    return view::ToDevice(window.mapFromGlobal(QPointF(QCursor::pos())), window.devicePixelRatioF());
}

QScreen* ScreenUnderPointer()
{
    if (QScreen* under = QGuiApplication::screenAt(QCursor::pos()))
        return under;
    return QGuiApplication::primaryScreen();
}

void UseDevicePixels()
{
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

int EndAfterWindow(int status)
{
#ifndef QUORVANE_CHECKED_AT_EXIT
    // _Exit skips stdio's flushing at exit, so pending output is written first.
    std::fflush(nullptr);
    std::_Exit(status);
#endif
    return status;
}

QFont TitleFont(int pixels)
{
    // The static initialiser runs once, so the family lookup and font registration happen only on
    // the first call.
    static const bool loaded = [] {
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
            return true;
        // Debian's fonts-wine ships a Tahoma outside fontconfig's path.
        const QString wine = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        return QFile::exists(wine) && QFontDatabase::addApplicationFont(wine) >= 0;
    }();
    // With an empty family, the SansSerif hint lets Qt choose the face.
    QFont font(loaded ? QStringLiteral("Tahoma") : QString());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}

void ShowError(const std::string& text)
{
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), QString::fromStdString(text));
}

}  // namespace platform
