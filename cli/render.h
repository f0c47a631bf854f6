#pragma once

#include <optional>
#include <string>

#include "bitmap.h"
#include "grid.h"
#include "mice.h"
#include "options.h"
#include "outputfiles.h"
#include "random.h"
#include "run.h"

namespace cli {

// The run a window of this client size and square size makes from the
// same source, without the window, played to its end.
mice::Run RunToEnd(view::Size client, maze::RandomSource& random, int square = maze::DefaultSquare);

// Writes the run's picture. Returns what went wrong, if anything.
std::optional<std::string> SaveRun(const maze::Grid& grid, const mice::Mice& mice, int scale, const std::string& path,
                                   OutputFiles& files);

// Complains about the first output file of the options that cannot be
// written, before anything runs.
std::optional<Exit> CheckOutput(const Options& options, OutputFiles& files);

// The run without a window for --render; returns the exit status.
int Render(const Options& options, maze::RandomSource& random, OutputFiles& files);

}  // namespace cli
