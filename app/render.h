#pragma once

#include <cstdint>
#include <optional>

#include <QSize>
#include <QString>

#include "grid.h"
#include "mice.h"
#include "options.h"

class TForm1;

namespace cli {

// A run played to its end: the marked grid and the mice where they stopped.
struct FinishedRun {
    maze::Grid grid;
    mice::Mice mice;
};

// The run a window of this client size makes, without the window: the
// same carving and placement from a generator seeded the same way (the
// clock without a seed), then mouse steps back to back until the last
// passage square is marked.
FinishedRun RunToEnd(QSize client, std::optional<uint64_t> seed);

// Writes the run's picture. Returns what went wrong, if anything.
std::optional<QString> SaveRun(const maze::Grid& grid, const mice::Mice& mice, int scale, const QString& path);

// Complains about the first output file of the options that cannot be
// written, before anything runs.
std::optional<Exit> CheckOutput(const Options& options);

// The run without a window for --render; returns the exit status.
int Render(const Options& options);

// Saves the form's picture when its run ends. A failure is reported on
// standard error at once and leaves ExitFailure in `status`.
void SaveWhenFinished(TForm1& form, const QString& path, int scale, int& status);

}  // namespace cli
