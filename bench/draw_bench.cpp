// Painting the whole maze, as the intro's last frame and every pan do,
// against the cheapest full repaint there is: filling an image of the same
// size and format with one colour. Both are measured in the same run and
// their ratio is printed at the end.
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bitmap.h"
#include "colours.h"
#include "geometry.h"
#include "grid.h"
#include "mice.h"
#include "random.h"
#include "surface.h"

namespace {

struct Client {
    const char* name;
    int32_t width;
    int32_t height;
};

constexpr Client Clients[] = {{"1920x1080", 1920, 1080}, {"3840x2160", 3840, 2160}, {"7680x4320", 7680, 4320}};
constexpr double TargetRatio = 1.3;

const std::string DrawMazeName = "DrawMaze/";
const std::string FillName = "Fill/";

void SetPixelsProcessed(benchmark::State& state, const Client& client)
{
    state.SetBytesProcessed(state.iterations() * client.width * client.height *
                            static_cast<int64_t>(sizeof(view::Pixel)));
}

// The surface and view as the intro leaves them: a carved maze sized to the
// client, squares of the final size, centred. No mouse is placed yet.
void BM_DrawMaze(benchmark::State& state, Client client)
{
    maze::DefaultRandom random;
    maze::Grid grid;
    maze::GenerateMaze(grid, client.width, client.height, random);
    const mice::Mice mice;
    const view::Geometry geometry{view::IntroLastBlock,
                                  view::CentredOffset(client.width, grid.W(), view::IntroLastBlock),
                                  view::CentredOffset(client.height, grid.H(), view::IntroLastBlock)};
    view::Surface surface;
    surface.SetSize({client.width, client.height});
    // The first paint allocates the bitmap; a running program has done so
    // long before, and the fill below starts with its bitmap made too.
    view::DrawMaze(surface, grid, geometry, mice);

    for (auto _ : state) {
        view::DrawMaze(surface, grid, geometry, mice);
        benchmark::DoNotOptimize(surface.GetBitmap().Data());
        benchmark::ClobberMemory();
    }
    if (!surface.HasBitmap() || surface.GetBitmap().GetSize() != view::Size{client.width, client.height})
        state.SkipWithError("DrawMaze left no bitmap of the client's size");
    SetPixelsProcessed(state, client);
}

void BM_Fill(benchmark::State& state, Client client)
{
    view::Bitmap bitmap({client.width, client.height}, 0);
    const view::Pixel white = view::ToRgb(view::SpaceColour);
    for (auto _ : state) {
        bitmap.Fill(white);
        benchmark::DoNotOptimize(bitmap.Data());
        benchmark::ClobberMemory();
    }
    SetPixelsProcessed(state, client);
}

// Shows the runs as the console reporter does and keeps each benchmark's
// mean CPU time per iteration for the summary. Both sides of the ratio run
// on one thread, and CPU time leaves out the time other processes of a
// busy machine take from them.
class Recorder : public benchmark::ConsoleReporter {
public:
    // Coloured on a terminal only, as the library's own console output is.
    Recorder() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            Mean& m = seconds_[run.run_name.function_name];
            m.sum += run.cpu_accumulated_time / static_cast<double>(run.iterations);
            ++m.count;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Mean CPU seconds per iteration of a benchmark, or a negative value
    // when it did not run.
    double Seconds(const std::string& name) const
    {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? -1.0 : it->second.sum / it->second.count;
    }

private:
    struct Mean {
        double sum = 0;
        int count = 0;
    };
    std::map<std::string, Mean> seconds_;
};

}  // namespace

int main(int argc, char** argv)
{
    for (const Client& client : Clients) {
        benchmark::RegisterBenchmark((DrawMazeName + client.name).c_str(), BM_DrawMaze, client)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((FillName + client.name).c_str(), BM_Fill, client)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    std::cout << std::fixed << std::setprecision(3);
    for (const Client& client : Clients) {
        const double draw = recorder.Seconds(DrawMazeName + client.name);
        const double fill = recorder.Seconds(FillName + client.name);
        if (draw <= 0 || fill <= 0)
            continue;
        const double ratio = draw / fill;
        std::cout << "DrawMaze " << client.name << ": " << draw * 1e3 << " ms, fill " << fill * 1e3
                  << " ms (CPU time per frame), ratio " << std::setprecision(2) << ratio
                  << " (target <= " << TargetRatio << (ratio <= TargetRatio ? ": met)\n" : ": MISSED)\n")
                  << std::setprecision(3);
    }
    return 0;
}
