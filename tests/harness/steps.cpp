#include "steps.h"

#include <algorithm>
#include <set>
#include <vector>

#include "grid.h"
#include "mice.h"
#include "random.h"
#include "run.h"
#include "screen.h"

namespace harness {

namespace {

// A square of the screen's lattice, fully on screen and not under the
// label, and what its centre shows.
struct Shown {
    int i;   // lattice column and row, counted from the leftmost and
    int j;   // topmost square wholly on screen
    Paint paint;
};

bool Matches(char16_t square, Paint paint)
{
    switch (paint) {
    case Paint::Edge: return square == maze::Edge;
    case Paint::Wall: return square == maze::Wall;
    case Paint::Space:
    case Paint::Trail:
    case Paint::Head: return square != maze::Edge && square != maze::Wall;
    case Paint::Foreign: return false;
    }
    return false;
}

constexpr int SampleHalf = 10;   // squares each way from the screen's centre that must match

}  // namespace

// The lattice gives the squares' size and phase; where grid column 1 and
// row 1 sit is then searched among the positions on that lattice: the
// one whose walls and edges agree with a block of squares around the
// screen's centre. A perfect maze's walls leave a block of 21 x 21 squares
// no second place to fit.
std::optional<int64_t> StepsShown(const QImage& picture, uint64_t seed, QSize client, std::string& error)
{
    maze::DefaultRandom random{seed};
    mice::Run run = mice::StartRun(client.width(), client.height(), random);
    maze::Grid& grid = run.grid;
    mice::Mice& mice = run.mice;

    const auto lattice = FindLattice(picture, CentreOf(picture.size()));
    if (!lattice) {
        error = "no maze in the middle of the screen";
        return std::nullopt;
    }
    const int size = lattice->size;
    const int x0 = lattice->x % size;
    const int y0 = lattice->y % size;
    const int across = (picture.width() - x0) / size;
    const int down = (picture.height() - y0) / size;
    const QRect label = ForeignBox(picture);
    std::vector<Shown> shown;
    std::vector<Shown> sample;
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < across; ++i) {
            const QRect square(x0 + i * size, y0 + j * size, size, size);
            if (square.intersects(label))
                continue;
            const Shown s{i, j, PaintOf(PixelAt(picture, square.center().x(), square.center().y()))};
            shown.push_back(s);
            if (std::abs(i - across / 2) <= SampleHalf && std::abs(j - down / 2) <= SampleHalf)
                sample.push_back(s);
        }

    // Grid column c lies at lattice column c - 1 + dx.
    std::optional<std::pair<int, int>> place;
    for (int dy = -grid.H(); dy <= down && !place; ++dy)
        for (int dx = -grid.W(); dx <= across && !place; ++dx) {
            const bool fits = std::all_of(sample.begin(), sample.end(), [&](const Shown& s) {
                const int c = s.i - dx + 1;
                const int r = s.j - dy + 1;
                return c >= 1 && c <= grid.W() && r >= 1 && r <= grid.H() &&
                       Matches(grid.at(grid.CellIndex(c, r)), s.paint);
            });
            if (fits)
                place = std::pair{dx, dy};
        }
    if (!place) {
        error = "the maze on the screen is not the run of seed " + std::to_string(seed);
        return std::nullopt;
    }

    // The heads on screen, as grid indices, and which squares are visible.
    std::set<int32_t> heads;
    std::set<int32_t> visible;
    for (const Shown& s : shown) {
        const int c = s.i - place->first + 1;
        const int r = s.j - place->second + 1;
        if (c < 1 || c > grid.W() || r < 1 || r > grid.H())
            continue;
        visible.insert(grid.CellIndex(c, r));
        if (s.paint == Paint::Head)
            heads.insert(grid.CellIndex(c, r));
    }
    if (heads.empty()) {
        error = "no mouse's head on the screen";
        return std::nullopt;
    }

    for (int64_t step = 0;; ++step) {
        std::set<int32_t> expected;
        for (const mice::TTopo& m : mice.Topi)
            if (visible.count(m.pos))
                expected.insert(m.pos);
        if (expected == heads)
            return step;
        if (mice::Step(grid, mice, [](int, bool) {}))
            break;
    }
    error = "no step of the run puts the mice where the screen shows them";
    return std::nullopt;
}

}  // namespace harness
