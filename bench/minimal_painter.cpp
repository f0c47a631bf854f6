// The yardstick of xvfb_cpu.sh, built by that script and not part of the
// project: the least a Qt program can do to show what quorvane shows
// during a run. A 1920 x 1080 window backed by an image; 100 times a
// second it fills a few random squares of quorvane's size in the image and
// asks for each square to be repainted on its own.
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int Block = 11;
constexpr int SquaresPerTick = 7;
constexpr int IntervalMs = 10;

class Painter : public QWidget {
public:
    Painter()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), image_(Width, Height, QImage::Format_RGB32)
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
            const QRect square(random.bounded(Width / Block) * Block, random.bounded(Height / Block) * Block,
                               Block, Block);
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
    QApplication app(argc, argv);
    Painter painter;
    painter.resize(Width, Height);
    painter.show();
    return QApplication::exec();
}
