#include "window.h"

#include <thread>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>
#include <QWindow>

#include "device.h"

void TitleLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void TitleLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

namespace {

QRect ToQRect(const view::Rect& r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

}  // namespace

FormWindow::FormWindow(maze::RandomSource* random) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Form1"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    resize(1289, 711);
    title_ = new TitleLabel(this);
    title_->setForegroundRole(QPalette::WindowText);
    title_->setBackgroundRole(QPalette::Button);
    title_->setAutoFillBackground(true);
    form_ = std::make_unique<TForm1>(*this, random);
    form_->OnRunFinished = [this] { emit RunFinished(); };
    form_->OnViewChanged = [this] { emit ViewChanged(); };
}

FormWindow::~FormWindow()
{
    form_.reset();
    if (sizeAll_)
        QApplication::restoreOverrideCursor();
}

void FormWindow::ShowMaximised(QScreen* target)
{
    if (!target)
        target = platform::ScreenUnderPointer();
    if (target) {
        setScreen(target);
        setGeometry(target->availableGeometry());
    }
    showMaximized();
}

void FormWindow::ShowFramed(const QSize& clientSize, QScreen* target)
{
    setWindowFlags(Qt::Window);
    if (target)
        setScreen(target);
    const double ratio = target ? target->devicePixelRatio() : devicePixelRatioF();
    resize(view::ToLogicalSize(clientSize, ratio));
    if (target) {
        QRect frame(QPoint(), size());
        frame.moveCenter(target->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
}

view::Size FormWindow::ClientSize() const
{
    const QSize device = view::ToDevice(size(), devicePixelRatioF());
    return {device.width(), device.height()};
}

double FormWindow::TextDpi() const
{
    const QScreen* s = screen();
    return s ? s->logicalDotsPerInchY() : form::BaseDpi;
}

void FormWindow::ServiceEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void FormWindow::Pause(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

namespace {

const QEvent::Type PostedTask = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// Thread-safe: the task is queued for this window's thread, and dropped if
// the window is gone by then.
void FormWindow::Post(std::function<void()> task)
{
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(task));
    }
    QCoreApplication::postEvent(this, new QEvent(PostedTask));
}

void FormWindow::customEvent(QEvent* event)
{
    if (event->type() != PostedTask)
        return QWidget::customEvent(event);
    std::function<void()> task;
    {
        std::lock_guard lock(postedMutex_);
        if (posted_.empty())
            return;
        task = std::move(posted_.front());
        posted_.pop_front();
    }
    task();
}

view::Point FormWindow::CursorPos() const
{
    const QPoint p = platform::CursorPos(*this);
    return {p.x(), p.y()};
}

void FormWindow::SetCursorShape(form::CursorShape shape)
{
    const bool sizeAll = shape == form::CursorShape::SizeAll;
    if (sizeAll == sizeAll_)
        return;
    sizeAll_ = sizeAll;
    if (sizeAll)
        QApplication::setOverrideCursor(Qt::SizeAllCursor);
    else
        QApplication::restoreOverrideCursor();
}

void FormWindow::ShowLabel(const std::string& caption, int pixelHeight, int top)
{
    title_->setFont(platform::TitleFont(pixelHeight));
    title_->move(0, top);
    title_->setText(QString::fromStdString(caption));
    title_->adjustSize();
}

// Covering the whole window, a bitmap hides the background, which spares
// the toolkit painting it first.
void FormWindow::ShowSurface(const view::Surface& surface)
{
    setAttribute(Qt::WA_OpaquePaintEvent, surface.HasBitmap());
    if (direct_)
        direct_->Forget(*this);
    update();
}

void FormWindow::Repaint(const view::Rect& rect)
{
    update(view::ToLogical(ToQRect(rect), devicePixelRatioF()));
}

// Squares that the title does not cover go straight to the window where a
// direct way is offered and the window's pixels are the surfaces' (a
// pixel ratio of 1), in the order they were filled; the others, and all
// of them where that fails, are repainted through the toolkit. A settled
// batch goes through the toolkit with everything drawn straight before.
void FormWindow::ShowSquares(const view::Surface&, const std::vector<view::SquareFill>& fills,
                             form::Settle settle)
{
    if (settle == form::Settle::Settled) {
        if (direct_)
            direct_->CatchUp(*this);
        for (const view::SquareFill& fill : fills)
            Repaint(fill.rect);
        return;
    }
    std::vector<view::SquareFill> open;
    std::vector<view::Rect> covered;
    if (direct_ && devicePixelRatioF() == 1.0) {
        const QRect title = title_->isVisible() ? title_->geometry() : QRect();
        for (const view::SquareFill& fill : fills) {
            if (title.intersects(ToQRect(fill.rect)))
                covered.push_back(fill.rect);
            else
                open.push_back(fill);
        }
    }
    if (open.empty() || !direct_->Fill(*this, open)) {
        for (const view::SquareFill& fill : fills)
            Repaint(fill.rect);
        return;
    }
    for (const view::Rect& rect : covered)
        Repaint(rect);
}

std::chrono::microseconds FormWindow::FramePeriod() const
{
    const QScreen* s = screen();
    const double hz = s ? s->refreshRate() : 0.0;
    return std::chrono::microseconds(static_cast<int64_t>(1e6 / (hz >= 1.0 ? hz : 60.0)));
}

void FormWindow::ShowError(const std::string& text)
{
    platform::ShowError(text);
}

// At ratio 1 each part of the region is copied from the same part of the
// bitmap, the cheapest way. At other ratios the bitmap is drawn whole at
// the origin, clipped by the toolkit to the region, so it lands pixel for
// pixel on the device, where a part drawn from a fractional source
// rectangle could be resampled. The image only wraps the bitmap's rows.
void FormWindow::paintEvent(QPaintEvent* event)
{
    const view::Surface& surface = form_->VisibleSurface();
    if (!surface.HasBitmap())
        return;
    const view::Bitmap& bitmap = surface.GetBitmap();
    const QImage image(reinterpret_cast<const uchar*>(bitmap.Data()), bitmap.Width(), bitmap.Height(),
                       static_cast<qsizetype>(bitmap.Stride()), QImage::Format_RGB32);
    QPainter painter(this);
    const double ratio = devicePixelRatioF();
    if (ratio == 1.0) {
        for (const QRect& r : event->region())
            painter.drawImage(r.topLeft(), image, r);
        return;
    }
    QImage scaled = image;
    scaled.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), scaled);
}

void FormWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &FormWindow::FollowScreen, Qt::UniqueConnection);
    FollowScreen();
    if (!shown_) {
        shown_ = true;
        form_->FormShow();
    }
}

void FormWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    form_->FormResize();
}

// A move to another screen can change the text size and the pixel ratio:
// the form follows both, and the window is repainted at the new ratio.
// The title also follows the screen's own text size when that changes.
void FormWindow::FollowScreen()
{
    QScreen* s = screen();
    if (s != screen_) {
        if (screen_)
            disconnect(screen_, nullptr, this, nullptr);
        screen_ = s;
        if (s)
            connect(s, &QScreen::logicalDotsPerInchChanged, this, [this] { form_->ScaleTitle(); });
    }
    form_->FormScreenChanged();
    update();
}

void FormWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        form_->FormKeyDown(form::Key::Escape);
        return;
    }
    if (!keys_.Handle(*event))
        QWidget::keyPressEvent(event);
}

void FormWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (!keys_.Handle(*event))
        QWidget::keyReleaseEvent(event);
}

void FormWindow::focusOutEvent(QFocusEvent* event)
{
    keys_.ReleaseAll();
    QWidget::focusOutEvent(event);
}

void FormWindow::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = view::ToDevice(event->position(), devicePixelRatioF());
    form_->Image2MouseDown(p.x(), p.y());
}

void FormWindow::mouseReleaseEvent(QMouseEvent*)
{
    form_->Image1MouseUp();
}

// Modifier keys make no difference to the wheel, but Qt on X11 reports a
// vertical wheel turned with Alt held as horizontal rotation, so with Alt
// the horizontal axis counts too.
void FormWindow::wheelEvent(QWheelEvent* event)
{
    int delta = event->angleDelta().y();
    if (event->modifiers() & Qt::AltModifier)
        delta += event->angleDelta().x();
    form_->FormMouseWheel(delta);
    event->accept();
}
