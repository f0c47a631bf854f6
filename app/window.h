#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "Unit1.h"
#include "directfill.h"
#include "desktop.h"

// The title. It takes the mouse presses and releases made on it, so they
// start no drag.
class TitleLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The form's window on the toolkit: forwards the window's events to the
// form's handlers and carries out what the form asks of its platform. The
// visible surface's bitmap is shown as the window's picture, wrapped
// without copying; the title is a label on top of it.
class FormWindow : public QWidget, public form::Platform {
    Q_OBJECT

public:
    explicit FormWindow(maze::RandomSource* random = nullptr);
    ~FormWindow() override;

    TForm1& Form() { return *form_; }
    QLabel& Title() { return *title_; }

    // Shows the window maximised on `target`, by default the monitor under
    // the pointer or else the primary one; where no window manager honours
    // that, it still covers the monitor's available area.
    void ShowMaximised(QScreen* target = nullptr);
    // Shows an ordinary framed window whose client area has the given size
    // in device pixels; on `target`, if given, centred on it.
    void ShowFramed(const QSize& clientSize, QScreen* target = nullptr);
    // Squares may go straight to the window through `direct` (not owned);
    // null, the default, sends everything through the toolkit.
    void SetDirectFill(platform::DirectFill* direct) { direct_ = direct; }

    // The key state, as of the key events processed.
    const platform::KeyState& Keys() const { return keys_; }

    // form::Platform
    view::Size ClientSize() const override;
    double TextDpi() const override;
    double PixelRatio() const override { return devicePixelRatioF(); }
    bool Showing() const override { return isVisible(); }
    void Close() override { close(); }
    void ServiceEvents() override;
    void Pause(std::chrono::milliseconds duration) override;
    form::Clock::time_point Now() const override { return form::Clock::now(); }
    void Post(std::function<void()> task) override;
    bool KeyHeld(form::Key key) const override { return keys_.Held(key); }
    view::Point CursorPos() const override;
    void SetCursorShape(form::CursorShape shape) override;
    void ShowLabel(const std::string& caption, int pixelHeight, int top) override;
    void ShowSurface(const view::Surface& surface) override;
    void ShowSquares(const view::Surface& surface, const std::vector<view::SquareFill>& fills,
                     form::Settle settle) override;
    std::chrono::microseconds FramePeriod() const override;
    void ShowError(const std::string& text) override;

signals:
    void RunFinished();
    void ViewChanged();

protected:
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void FollowScreen();
    void Repaint(const view::Rect& rect);

    TitleLabel* title_;
    std::unique_ptr<TForm1> form_;
    platform::DirectFill* direct_ = nullptr;
    platform::KeyState keys_;
    bool shown_ = false;
    bool sizeAll_ = false;
    QPointer<QScreen> screen_;   // whose text size the title follows; gone with an unplugged monitor

    // Tasks posted from other threads, in order. Each post queues one
    // payload-free event whose delivery runs the oldest task: the task
    // itself crosses threads under this mutex, a synchronisation the
    // thread sanitizer sees, rather than inside the toolkit's event
    // queue, which it does not.
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
};
