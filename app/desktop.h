#pragma once

#include <array>
#include <string>

#include <QFont>
#include <QPoint>

#include "platform.h"

class QKeyEvent;
class QScreen;
class QWidget;

// The toolkit's side of the desktop's facts: keys, the cursor, monitors,
// fonts and the process's end.
namespace platform {

// Which of the keys the form polls are down, as of the key events the UI
// thread has processed. Auto-repeat is ignored; keypad plus and minus are
// told apart from the main keyboard's; losing focus releases everything,
// since the release of a key let go elsewhere never arrives.
class KeyState {
public:
    // Returns whether the event concerned one of the polled keys.
    bool Handle(const QKeyEvent& event);
    void ReleaseAll() { held_.fill(false); }
    bool Held(form::Key key) const { return held_[static_cast<size_t>(key)]; }

private:
    std::array<bool, static_cast<size_t>(form::Key::Escape) + 1> held_{};
};

// The cursor position in the client coordinates of `window`, in device
// pixels.
QPoint CursorPos(const QWidget& window);

// The monitor under the pointer, else the primary one; null without any.
QScreen* ScreenUnderPointer();

// Tahoma at `pixels` pixels; another sans-serif face where no Tahoma is
// installed.
QFont TitleFont(int pixels);

// Qt scales whole windows by the screen's text size; the maze must stay in
// device pixels, with only the layout following the text size. Called
// before the application object exists; a choice the user made in the
// environment is kept.
void UseDevicePixels();

// Ends the process with `status` once its window has closed and nothing
// is left to write. The system takes back the memory and the display
// server the window, its images and the connection when a process ends;
// taking them down one by one first waits for the server to finish the
// frames it is still reading, most of the time between a close and the end
// on a large, busy screen. Builds with a sanitizer that checks the process
// at its exit return here instead and tear down as usual.
int EndAfterWindow(int status);

// Shows an error's text in a message box.
void ShowError(const std::string& text);

}  // namespace platform
