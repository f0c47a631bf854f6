// Carving mazes at screen sizes, and a whole run of the mice with nothing
// painted and no timer between the steps.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "grid.h"
#include "mice.h"
#include "random.h"

namespace {

constexpr int32_t RunWidth = 1920;
constexpr int32_t RunHeight = 1080;

void BM_GenerateMaze(benchmark::State& state, int32_t width, int32_t height)
{
    maze::DefaultRandom random;
    maze::Grid grid;
    for (auto _ : state) {
        maze::GenerateMaze(grid, width, height, random);
        benchmark::DoNotOptimize(grid.Lab.data());
        benchmark::ClobberMemory();
    }
    state.counters["squares"] = grid.Size();
    state.SetItemsProcessed(state.iterations() * grid.Size());
}
BENCHMARK_CAPTURE(BM_GenerateMaze, 1920x1080, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GenerateMaze, 3840x2160, 3840, 2160)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GenerateMaze, 7680x4320, 7680, 4320)->Unit(benchmark::kMillisecond);

// One iteration is one whole run on the same carved maze: fresh mice, then
// steps back to back until every passage square is marked. The mice are
// placed anew each time, so the number of steps varies from run to run.
void BM_WholeRun(benchmark::State& state)
{
    maze::DefaultRandom random;
    maze::Grid carved;
    maze::GenerateMaze(carved, RunWidth, RunHeight, random);

    int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        maze::Grid grid = carved;
        mice::Mice mice;
        state.ResumeTiming();
        if (!mice::PlaceMice(grid, mice, random)) {
            state.SkipWithError("no room for the mice");
            break;
        }
        bool finished = false;
        while (!finished) {
            finished = mice::Step(grid, mice, [](int, bool) {});
            ++steps;
        }
        benchmark::DoNotOptimize(grid.Lab.data());
    }
    const auto total = static_cast<double>(steps);
    state.counters["steps_per_run"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["steps_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeRun)->Name("BM_WholeRun/1920x1080")->Unit(benchmark::kMillisecond);

}  // namespace
