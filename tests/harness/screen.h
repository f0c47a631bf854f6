// What the program paints, as a grab of the screen shows it: the maze's
// colours, the final view's layout, the faults that keep a picture from
// showing it, and the squares' size and position read from pixels alone.
#pragma once

#include <optional>
#include <string>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace harness {

constexpr QRgb EdgeRgb = qRgb(0, 0, 255);
constexpr QRgb WallRgb = qRgb(0, 0, 0);
constexpr QRgb SpaceRgb = qRgb(255, 255, 255);
constexpr QRgb HeadRgb = qRgb(255, 0, 0);
// Trails have no blue and a green in this range; their red is anything.
constexpr int TrailGreenLow = 0x61;
constexpr int TrailGreenHigh = 0xC3;

constexpr int Square = 11;         // pixels per square once the intro is over
constexpr int ZoomedSquare = 13;   // after one wheel notch toward the user
constexpr int LabelTopMax = 10;    // the title sits in the window's top-left corner

// The final view on a screen: the top-left pixel of the maze and its size
// in squares, edge ring included. The grid is sized in 12-pixel squares to
// an odd inner count, drawn in 11-pixel squares and centred.
struct Layout {
    QSize screen;
    int left;
    int top;
    int columns;
    int rows;

    QRect Maze() const { return {left, top, columns * Square, rows * Square}; }
    // Square (c, r), counted from 1 at the top-left edge square.
    QRect SquareRect(int c, int r) const
    {
        return {left + (c - 1) * Square, top + (r - 1) * Square, Square, Square};
    }
};

inline const Layout FullHd{{1920, 1080}, 85, 51, 159, 89};
inline const Layout Small{{640, 480}, 28, 25, 53, 39};

enum class Paint { Edge, Wall, Space, Head, Trail, Foreign };

Paint PaintOf(QRgb pixel);

// Pictures are Format_RGB32: every pixel a QRgb with alpha 0xFF.
inline QRgb PixelAt(const QImage& picture, int x, int y)
{
    return reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x];
}

std::string Describe(QRgb pixel);
std::string At(int x, int y);
int Mod(int a, int n);

// The first faults found in a picture, and how many there were in all.
class Faults {
public:
    void Add(const std::string& text)
    {
        if (++count_ <= Shown)
            text_ += "\n  " + text;
    }
    // A pixel's fault, worded only when it is shown.
    void Add(const char* where, int x, int y, QRgb pixel)
    {
        if (count_ < Shown)
            Add(std::string(where) + " " + At(x, y) + " is " + Describe(pixel));
        else
            ++count_;
    }
    bool None() const { return count_ == 0; }
    std::string Text() const
    {
        return count_ > Shown ? text_ + "\n  ... " + std::to_string(count_ - Shown) + " more" : text_;
    }

private:
    static constexpr int Shown = 8;
    int count_ = 0;
    std::string text_;
};

// Bounding box of the pixels painted `paint`; empty where there are none.
QRect BoxOf(const QImage& picture, Paint paint);
// Bounding box of the pixels the maze never paints: the title label.
QRect ForeignBox(const QImage& picture);

// What keeps `picture` from showing the final view of `layout`: the label,
// a small box in the top-left corner, with nothing blue under it; white around the maze;
// the edge ring one square thick and blue, the ring inside it all wall
// (carving never opens the squares next to the edge); inside, squares of
// one maze colour each, with the perfect maze's fixed pattern: squares at
// even column and row are always wall, squares at odd column and row are
// always passage. Whatever the label covers is not judged.
// Whether the picture shows the title: one drawn into another program's
// window has none, and then nothing is left unjudged.
enum class Title { Shown, Hidden };

Faults FinalViewFaults(const QImage& picture, const Layout& layout, Title title = Title::Shown);

// Squares inside the edge ring, not under the label, painted `paint`.
int CountSquares(const QImage& picture, const Layout& layout, Paint paint);
bool Shows(const QImage& picture, const QRect& region, Paint paint);
QRect Around(QPoint centre, int half);
QRect CentreOf(QSize screen);

// ---------------------------------------------------------------------------
// Square size and position read from pixels alone. A size fits a region
// when, at some phase, every pixel that does not start a square equals its
// neighbour before it, across and down. Sizes are tried from the largest:
// a multiple of the true size never fits a maze region, since any two
// neighbouring squares of a perfect maze differ somewhere along a row.

struct Lattice {
    int size;
    int x;   // squares start at the columns x + k * size
    int y;   // and at the rows y + k * size
};

constexpr int MinLattice = 3;
constexpr int MaxLattice = 30;   // the intro's first square size

// The region must show walls and passages, or any size would fit.
std::optional<Lattice> FindLattice(const QImage& picture, const QRect& region);

// The square boundary (first pixel of a square) nearest to p.
int NearestBoundary(int p, int phase, int size);

// Walls ('#') and passages ('.') of the 2 * reach squares each way around
// the square corner at `corner`, a row per line.
std::string WallsAround(const QImage& picture, QPoint corner, int size, int reach);

// Where the program is, judged from a picture of the screen.
enum class Stage { Unclear, Blank, Intro, Running };

Stage StageOf(const QImage& picture, const Layout& layout);

}  // namespace harness
