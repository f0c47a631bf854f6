#pragma once

#include <cstdint>
#include <optional>

#include <QSize>
#include <QString>

#include "grid.h"
#include "mice.h"
#include "random.h"
#include "run.h"
#include "options.h"

namespace cli {

// The run a window of this client size makes from the same source,
// without the window, played to its end.
mice::Run RunToEnd(QSize client, maze::RandomSource& random);

// Writes the run's picture. Returns what went wrong, if anything.
std::optional<QString> SaveRun(const maze::Grid& grid, const mice::Mice& mice, int scale, const QString& path);

// Complains about the first output file of the options that cannot be
// written, before anything runs.
std::optional<Exit> CheckOutput(const Options& options);

// The run without a window for --render; returns the exit status.
int Render(const Options& options, maze::RandomSource& random);

}  // namespace cli
