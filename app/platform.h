#pragma once

#include <array>
#include <string>

#include <QFont>
#include <QPoint>

class QKeyEvent;
class QScreen;
class QWidget;

namespace platform {

// The keys the view polls.
enum class Key { Left, Right, Up, Down, Add, Subtract, Count };

// Which keys are down, as of the key events the UI thread has processed.
// Auto-repeat is ignored; keypad plus and minus are told apart from the
// main keyboard's; losing focus releases everything, since the release of
// a key let go elsewhere never arrives.
class KeyState {
public:
    // Returns whether the event concerned one of the polled keys.
    bool Handle(const QKeyEvent& event);
    void ReleaseAll() { held_.fill(false); }
    bool Held(Key key) const { return held_[static_cast<size_t>(key)]; }

private:
    std::array<bool, static_cast<size_t>(Key::Count)> held_{};
};

// The cursor position in the client coordinates of `window`, in device
// pixels.
QPoint CursorPos(const QWidget& window);

// The monitor under the pointer, else the primary one; null without any.
QScreen* ScreenUnderPointer();

// Dispatches pending window events until none is left.
void ServiceEvents();

void Pause(int ms);

// Text sizes are given for BaseDpi, the screen text size of 100 %.
inline constexpr double BaseDpi = 96.0;

// A length of the window's layout, given in pixels at BaseDpi, for a screen
// of the given logical DPI (its text size), rounded ties to even.
int ScaleToDpi(int pixels, double logicalDpi);

// Tahoma at `pixels` pixels for BaseDpi, scaled to the screen's text size;
// another sans-serif face where no Tahoma is installed.
QFont TitleFont(int pixels, double logicalDpi);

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
