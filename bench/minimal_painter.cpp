// The yardstick of xvfb_cpu.sh, built by that script and not part of the
// project: the least a Qt program can do to show what quorvane shows
// during a run. A window covering the screen, backed by an image; 100
// times a second it fills a few random squares of quorvane's size in the
// image and asks for each square to be repainted on its own.
//
// With --host it is instead the stand-in for xscreensaver's window: a
// screen-sized window that paints nothing of its own and prints its X11
// id, for a hosted program to draw into.
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int Block = 11;
constexpr int SquaresPerTick = 7;
constexpr int IntervalMs = 10;

class Painter : public QWidget {
public:
    explicit Painter(QSize size)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), image_(size, QImage::Format_RGB32)
    {
        image_.fill(Qt::white);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start(IntervalMs);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        for (const QRect& r : event->region())
            painter.drawImage(r.topLeft(), image_, r);
    }

private:
    void Tick()
    {
        QRandomGenerator& random = *QRandomGenerator::global();
        QPainter painter(&image_);
        for (int i = 0; i < SquaresPerTick; ++i) {
            const QRect square(random.bounded(image_.width() / Block) * Block,
                               random.bounded(image_.height() / Block) * Block, Block, Block);
            painter.fillRect(square, QColor::fromRgb(random.generate()));
            update(square);
        }
    }

    QImage image_;
    QTimer timer_;
};

}  // namespace

int main(int argc, char* argv[])
{
    const bool host = argc > 1 && std::strcmp(argv[1], "--host") == 0;
    QApplication app(argc, argv);
    const QSize size = QGuiApplication::primaryScreen()->size();
    if (host) {
        QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window.setAttribute(Qt::WA_NativeWindow);
        window.setAttribute(Qt::WA_OpaquePaintEvent);
        window.setAttribute(Qt::WA_NoSystemBackground);
        window.setGeometry(QRect(QPoint(0, 0), size));
        window.show();
        std::printf("0x%llx\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
        return QApplication::exec();
    }
    Painter painter(size);
    painter.setGeometry(QRect(QPoint(0, 0), size));
    painter.show();
    return QApplication::exec();
}
