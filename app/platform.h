#pragma once

#include <array>
#include <string>

#include <QFont>
#include <QPoint>

class QKeyEvent;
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

// The cursor position in the client coordinates of `window`.
QPoint CursorPos(const QWidget& window);

// Dispatches pending window events until none is left.
void ServiceEvents();

void Pause(int ms);

// Tahoma at `pixels` pixels for 96 pixels per inch, scaled to the screen's
// text size; another sans-serif face where no Tahoma is installed.
QFont TitleFont(int pixels, double logicalDpi);

// Shows an error's text in a message box.
void ShowError(const std::string& text);

}  // namespace platform
