/*
 * Sorts pixels into the maze's paints and measures pictures with them: bounding boxes, the
 * final-view check, square counts and the screen's stage. FinalViewFaults compares a picture pixel
 * by pixel and square by square with a Layout. It leaves out the title label, found as the box of
 * Foreign pixels. FindLattice recovers square size and phase from a region with no layout. StageOf
 * combines the two: a faultless final view, no wall at the centre, or a lattice coarser than the
 * final square size.
 */
#include "screen.h"

#include <algorithm>
#include <cstdio>

namespace harness {

Paint PaintOf(QRgb pixel)
{
    switch (pixel) {
    case EdgeRgb: return Paint::Edge;
    case WallRgb: return Paint::Wall;
    case SpaceRgb: return Paint::Space;
    case HeadRgb: return Paint::Head;
    default: break;
    }
    // Only colours that miss all four exact matches get here. qRgb(200, 0x80, 0) is Trail, while
    // qRgb(0, 0x60, 0) is Foreign because its green is below 0x61.
    const bool trail = qBlue(pixel) == 0 && qGreen(pixel) >= TrailGreenLow && qGreen(pixel) <= TrailGreenHigh;
    return trail ? Paint::Trail : Paint::Foreign;
}

std::string Describe(QRgb pixel)
{
    char text[16];
    // The mask drops alpha, so qRgb(255, 0, 0) reads "#ff0000".
    std::snprintf(text, sizeof text, "#%06x", pixel & 0xFFFFFFu);
    return text;
}

std::string At(int x, int y)
{
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d)", x, y);
    return text;
}

int Mod(int a, int n)
{
    // The % operator keeps the dividend's sign, so Mod(-3, 11) gives 8 rather than -3.
    const int m = a % n;
    return m < 0 ? m + n : m;
}

QRect ForeignBox(const QImage& picture)
{
    return BoxOf(picture, Paint::Foreign);
}

QRect BoxOf(const QImage& picture, Paint paint)
{
    // The bounds start inverted. right stays -1 when nothing matches, which yields a null, empty
    // QRect.
    int left = picture.width();
    int top = picture.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (PaintOf(PixelAt(picture, x, y)) == paint) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

Faults FinalViewFaults(const QImage& picture, const Layout& layout, Title title)
{
    Faults faults;
    // Every later index comes from the layout, so a picture of another size is not read further.
    if (picture.size() != layout.screen) {
        faults.Add("picture is " + std::to_string(picture.width()) + " x " + std::to_string(picture.height()));
        return faults;
    }
    const bool titled = title == Title::Shown;
    // With Hidden the label is a null rect: it contains and intersects nothing, so every pixel and
    // square is judged.
    const QRect label = titled ? ForeignBox(picture) : QRect();
    if (titled && label.isEmpty())
        faults.Add("no title label");
    else if (titled && (label.left() != 0 || label.top() > LabelTopMax || label.width() > picture.width() / 2 ||
                        label.height() > picture.height() / 4))
        faults.Add("title label at " + At(label.left(), label.top()) + " size " + std::to_string(label.width()) +
                   " x " + std::to_string(label.height()));

    const QRect maze = layout.Maze();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = PixelAt(picture, x, y);
            const Paint paint = PaintOf(pixel);
            if (label.contains(x, y)) {
                if (paint == Paint::Edge)
                    faults.Add("under the label", x, y, pixel);
                continue;
            }
            if (!maze.contains(x, y)) {
                if (paint != Paint::Space)
                    faults.Add("outside the maze", x, y, pixel);
                continue;
            }
            // depth is the distance to the nearest maze side in whole squares. For example, x =
            // maze.left() + 15 with the other sides far away gives 15 / 11 = 1, the ring that must
            // be wall.
            const int depth =
                std::min({x - maze.left(), maze.right() - x, y - maze.top(), maze.bottom() - y}) / Square;
            if (depth == 0 && paint != Paint::Edge)
                faults.Add("edge ring", x, y, pixel);
            else if (depth == 1 && paint != Paint::Wall)
                faults.Add("ring inside the edge", x, y, pixel);
            else if (depth > 1 && (paint == Paint::Edge || paint == Paint::Foreign))
                faults.Add("inside the maze", x, y, pixel);
        }
    }

    // Columns and rows 1, 2, columns - 1 and rows - 1 are the two outer rings already judged per
    // pixel, so this covers only the interior.
    for (int r = 3; r <= layout.rows - 2; ++r) {
        for (int c = 3; c <= layout.columns - 2; ++c) {
            const QRect square = layout.SquareRect(c, r);
            if (square.intersects(label))
                continue;
            const QRgb first = PixelAt(picture, square.left(), square.top());
            bool uniform = true;
            for (int y = square.top(); uniform && y <= square.bottom(); ++y)
                for (int x = square.left(); uniform && x <= square.right(); ++x)
                    uniform = PixelAt(picture, x, y) == first;
            const std::string name = "square c=" + std::to_string(c) + " r=" + std::to_string(r);
            // A square with one odd and one even coordinate only has to be of one colour.
            if (!uniform)
                faults.Add(name + " is not of one colour");
            else if (c % 2 == 0 && r % 2 == 0 && PaintOf(first) != Paint::Wall)
                faults.Add(name + " should be wall, is " + Describe(first));
            else if (c % 2 == 1 && r % 2 == 1 && PaintOf(first) == Paint::Wall)
                faults.Add(name + " should be passage, is wall");
        }
    }
    return faults;
}

// Squares inside the edge ring, not under the label, painted `paint`.
int CountSquares(const QImage& picture, const Layout& layout, Paint paint)
{
    // The label always comes from the picture's Foreign pixels; without any, nothing is excluded.
    // The loops include the wall ring inside the edge.
    const QRect label = ForeignBox(picture);
    int count = 0;
    for (int r = 2; r <= layout.rows - 1; ++r)
        for (int c = 2; c <= layout.columns - 1; ++c) {
            const QRect square = layout.SquareRect(c, r);
            if (!square.intersects(label) && PaintOf(PixelAt(picture, square.left(), square.top())) == paint)
                ++count;
        }
    return count;
}

bool Shows(const QImage& picture, const QRect& region, Paint paint)
{
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (PaintOf(PixelAt(picture, x, y)) == paint)
                return true;
    return false;
}

QRect Around(QPoint centre, int half)
{
    // The width is 2 * half, so half 180 around (960, 540) spans x from 780 to 1139.
    return {centre.x() - half, centre.y() - half, 2 * half, 2 * half};
}

QRect CentreOf(QSize screen)
{
    constexpr int Half = 180;
    return Around({screen.width() / 2, screen.height() / 2}, Half);
}


namespace {

// Tries each phase in turn and returns the first that fits. The region's first column (or row) and
// pixels on a boundary are skipped; every other pixel must equal its neighbour to the left
// (across) or above.
std::optional<int> TilePhase(const QImage& picture, const QRect& region, int size, bool across)
{
    for (int phase = 0; phase < size; ++phase) {
        bool fits = true;
        for (int y = region.top(); fits && y <= region.bottom(); ++y)
            for (int x = region.left(); fits && x <= region.right(); ++x) {
                const int along = across ? x : y;
                const int first = across ? region.left() : region.top();
                if (along == first || Mod(along - phase, size) == 0)
                    continue;
                fits = PixelAt(picture, x, y) == (across ? PixelAt(picture, x - 1, y) : PixelAt(picture, x, y - 1));
            }
        if (fits)
            return phase;
    }
    return std::nullopt;
}


}  // namespace

std::optional<Lattice> FindLattice(const QImage& picture, const QRect& region)
{
    bool wall = false;
    bool other = false;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            (PaintOf(PixelAt(picture, x, y)) == Paint::Wall ? wall : other) = true;
    if (!wall || !other)
        return std::nullopt;
    // Rows are tried only for a size whose columns fit. The first size fitting both ways, counted
    // down from MaxLattice, wins.
    for (int size = MaxLattice; size >= MinLattice; --size) {
        const auto x = TilePhase(picture, region, size, true);
        const auto y = x ? TilePhase(picture, region, size, false) : std::nullopt;
        if (x && y)
            return Lattice{size, *x, *y};
    }
    return std::nullopt;
}

// The square boundary (first pixel of a square) nearest to p.
int NearestBoundary(int p, int phase, int size)
{
    // With phase 3 and size 11, p = 30 gives past 5 and goes back to 25, while p = 31 gives past 6
    // and goes on to 36. Exactly half way goes back.
    const int past = Mod(p - phase, size);
    return past * 2 <= size ? p - past : p - past + size;
}

// Walls ('#') and passages ('.') of the 2 * reach squares each way around
// the square corner at `corner`, a row per line.
std::string WallsAround(const QImage& picture, QPoint corner, int size, int reach)
{
    std::string map;
    for (int j = -reach; j < reach; ++j) {
        for (int i = -reach; i < reach; ++i) {
            // Each square is read at its centre pixel, size / 2 in from its corner.
            const int x = corner.x() + i * size + size / 2;
            const int y = corner.y() + j * size + size / 2;
            map += PaintOf(PixelAt(picture, x, y)) == Paint::Wall ? '#' : '.';
        }
        map += '\n';
    }
    return map;
}

Stage StageOf(const QImage& picture, const Layout& layout)
{
    // A whole faultless final view, with the title shown, is tested before anything else.
    if (FinalViewFaults(picture, layout).None())
        return Stage::Running;
    const QRect centre = CentreOf(layout.screen);
    if (!Shows(picture, centre, Paint::Wall))
        return Stage::Blank;
    const auto lattice = FindLattice(picture, centre);
    // A lattice coarser than Square means the intro is still zooming in. Square or finer, or no
    // lattice, is Unclear.
    return lattice && lattice->size > Square ? Stage::Intro : Stage::Unclear;
}

}  // namespace harness
