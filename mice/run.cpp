#include "run.h"

#include <cassert>

namespace mice {

Run StartRun(int32_t clientWidth, int32_t clientHeight, maze::RandomSource& random, int32_t square)
{
    Run run;
    maze::GenerateMaze(run.grid, clientWidth, clientHeight, random, maze::SizingBlockFor(square));
    // Every grid GenerateMaze sizes has room for the ten starts.
    [[maybe_unused]] const bool placed = PlaceMice(run.grid, run.mice, random);
    assert(placed);
    return run;
}

void PlayToEnd(Run& run)
{
    while (!Step(run.grid, run.mice, [](int, bool) {})) {
    }
}

}  // namespace mice
