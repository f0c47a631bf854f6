/*
 * Plays a run to its end without a window and writes its picture. Render plays the run through
 * RunToEnd and writes it through SaveRun, which refuses a scale too big before drawing;
 * CheckOutput tests the output path before anything runs.
 */
#include "render.h"

#include "filename.h"
#include "picture.h"

namespace cli {

mice::Run RunToEnd(view::Size client, maze::RandomSource& random, int square)
{
    mice::Run run = mice::StartRun(client.width, client.height, random, square);
    mice::PlayToEnd(run);
    return run;
}

std::optional<std::string> SaveRun(const maze::Grid& grid, const mice::Mice& mice, int scale, const std::string& path,
                                   OutputFiles& files)
{
    // An empty PictureSize means that at this scale a side would exceed PictureMaxSide, so no
    // picture is built.
    if (!PictureSize(grid, scale))
        return "cannot write " + Printable(path) + ": at --scale " + std::to_string(scale) +
               " the picture would be over " + std::to_string(PictureMaxSide) + " pixels a side";
    return SavePicture(Picture(grid, mice, scale), path, files);
}

std::optional<Exit> CheckOutput(const Options& options, OutputFiles& files)
{
    const bool rendering = !options.render.empty();
    // When --render is set, only its path is checked and --save is ignored.
    const std::string& path = rendering ? options.render : options.save;
    if (path.empty())
        return std::nullopt;
    if (const auto error = CheckWritable(path, files))
        return Complaint((rendering ? "--render " : "--save ") + *error, ExitUsage);
    return std::nullopt;
}

int Render(const Options& options, maze::RandomSource& random, OutputFiles& files)
{
    const mice::Run run = RunToEnd(options.size, random, options.square.pixels);
    files.BeforeLastWrite();
    // A write that fails here gives ExitFailure, the manual's status for a picture not written at
    // the end of a run.
    if (const auto error = SaveRun(run.grid, run.mice, options.scale, options.render, files))
        return Print(Complaint(*error, ExitFailure));
    return 0;
}

}  // namespace cli
