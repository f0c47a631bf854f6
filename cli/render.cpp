#include "render.h"

#include "filename.h"
#include "picture.h"

namespace cli {

mice::Run RunToEnd(QSize client, maze::RandomSource& random)
{
    mice::Run run = mice::StartRun(client.width(), client.height(), random);
    mice::PlayToEnd(run);
    return run;
}

std::optional<QString> SaveRun(const maze::Grid& grid, const mice::Mice& mice, int scale, const QString& path)
{
    if (!PictureSize(grid, scale))
        return QStringLiteral("cannot write %1: at --scale %2 the picture would be over %3 pixels a side")
            .arg(Printable(path))
            .arg(scale)
            .arg(PictureMaxSide);
    return SavePicture(Picture(grid, mice, scale), path);
}

std::optional<Exit> CheckOutput(const Options& options)
{
    const bool rendering = !options.render.isEmpty();
    const QString& path = rendering ? options.render : options.save;
    if (path.isEmpty())
        return std::nullopt;
    if (const auto error = CheckWritable(path))
        return Complaint((rendering ? QStringLiteral("--render ") : QStringLiteral("--save ")) + *error, ExitUsage);
    return std::nullopt;
}

int Render(const Options& options, maze::RandomSource& random)
{
    const mice::Run run = RunToEnd(options.size, random);
    if (const auto error = SaveRun(run.grid, run.mice, options.scale, options.render))
        return Print(Complaint(*error, ExitFailure));
    return 0;
}

}  // namespace cli
