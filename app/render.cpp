/*
 * Plays a run to its end without a window and writes its picture, or saves the picture when a
 * windowed run ends. RunToEnd seeds a generator, carves the maze, places the mice and steps them
 * until Step reports the end. SaveRun checks the picture's size at the scale before building and
 * writing it. CheckOutput checks the --render or --save path before anything runs, and Render
 * chains RunToEnd and SaveRun. SaveWhenFinished runs the same save from the form's RunFinished
 * signal.
 */
#include "render.h"

#include <cassert>

#include "Unit1.h"
#include "picture.h"
#include "filename.h"
#include "picturefile.h"
#include "random.h"

namespace cli {

FinishedRun RunToEnd(QSize client, std::optional<uint64_t> seed)
{
    maze::DefaultRandom random;
    random.Reseed(seed);
    FinishedRun run;
    maze::GenerateMaze(run.grid, client.width(), client.height(), random);
    // Every grid SizeFor gives has room for the mice.
    [[maybe_unused]] const bool placed = mice::PlaceMice(run.grid, run.mice, random);
    assert(placed);
    // Step returns true once the run is over; the per-step callback does nothing, since no window
    // shows the steps.
    while (!mice::Step(run.grid, run.mice, [](int, bool) {})) {
    }
    return run;
}

std::optional<QString> SaveRun(const maze::Grid& grid, const mice::Mice& mice, int scale, const QString& path)
{
    // PictureSize gives nothing when a side would pass PictureMaxSide, so this is checked before
    // the picture is built.
    if (!view::PictureSize(grid, scale))
        return QStringLiteral("cannot write %1: at --scale %2 the picture would be over %3 pixels a side")
            .arg(Printable(path))
            .arg(scale)
            .arg(view::PictureMaxSide);
    return WritePicture(view::Picture(grid, mice, scale), path);
}

std::optional<Exit> CheckOutput(const Options& options)
{
    const bool rendering = !options.render.isEmpty();
    // With both set, --render's path is checked; an empty path means no output file and nothing to
    // check.
    const QString& path = rendering ? options.render : options.save;
    if (path.isEmpty())
        return std::nullopt;
    if (const auto error = CheckPictureTarget(path))
        return Complaint((rendering ? QStringLiteral("--render ") : QStringLiteral("--save ")) + *error, ExitUsage);
    return std::nullopt;
}

int Render(const Options& options)
{
    const FinishedRun run = RunToEnd(options.size, options.seed);
    if (const auto error = SaveRun(run.grid, run.mice, options.scale, options.render))
        return Print(Complaint(*error, ExitFailure));
    return 0;
}

void SaveWhenFinished(TForm1& form, const QString& path, int scale, int& status)
{
    // The form and `status` are captured by reference and must outlive the connection; on success
    // `status` is left as it was.
    QObject::connect(&form, &TForm1::RunFinished, &form, [&form, path, scale, &status] {
        if (const auto error = SaveRun(form.grid, form.mice, scale, path)) {
            Print(Complaint(*error, ExitFailure));
            status = ExitFailure;
        }
    });
}

}  // namespace cli
