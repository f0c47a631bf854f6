/*
 * Checks the picture drawn from a maze run and how it is saved. Two fixtures set up the state:
 * Hand builds a small grid with chosen marks and mouse positions, and Saving builds a directory
 * holding an old picture file plus a new picture to save. SquareColour reads one square of a
 * bitmap and requires it to be a single colour. Expected gives the colour each square should show,
 * and ToImage turns a bitmap into a QImage so it can be compared with a file read back. Saving
 * goes through cli::SavePicture and cli::CheckWritable with a platform::PosixOutputFiles, and
 * every failure must leave the directory exactly as it was.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "colours.h"
#include "grid.h"
#include "mice.h"
#include "outputfile.h"
#include "picture.h"
#include "render.h"

namespace {

using view::Pixel;

// The colour of square k in a picture at `scale`, or nothing when the
// square's pixels are not all of one colour.
std::optional<Pixel> SquareColour(const view::Bitmap& image, const maze::Grid& grid, int32_t k, int scale)
{
    // Columns and rows count from 1, so one is taken off before scaling; at scale 4, the square in
    // column 3, row 2 starts at pixel (8, 4).
    const int x0 = (grid.ColOf(k) - 1) * scale;
    const int y0 = (grid.RowOf(k) - 1) * scale;
    // Every pixel is compared with the top-left one, so a square of mixed colours gives nullopt
    // rather than a wrong colour.
    const Pixel first = image.At(x0, y0);
    for (int y = y0; y < y0 + scale; ++y)
        for (int x = x0; x < x0 + scale; ++x)
            if (image.At(x, y) != first)
                return std::nullopt;
    return first;
}

// The bitmap as the toolkit's image, to compare with a picture it read.
QImage ToImage(const view::Bitmap& bitmap)
{
    // Each row is copied pixel for pixel into a scanline as QRgb values, so the image holds the
    // same 32-bit values as the bitmap.
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        std::copy(bitmap.Row(y), bitmap.Row(y) + bitmap.Width(), reinterpret_cast<QRgb*>(image.scanLine(y)));
    return image;
}

// The colour the screen shows for square k at the end of a run: the last
// mouse standing on it, else the mouse whose mark it carries.
Pixel Expected(const maze::Grid& grid, const mice::Mice& mice, int32_t k)
{
    // Scanning from the highest mouse number down finds the highest-numbered mouse on the square;
    // with mice 1 and 2 on one square, mouse 2's colour is returned.
    for (int n = mice::MouseCount; n >= 1; --n)
        if (mice.Mouse(n).pos == k)
            return view::ToRgb(mice.Mouse(n).color);
    // A cell value from 1 to MouseCount names the mouse whose mark the square carries; any other
    // value gives pixel 0.
    const char16_t ch = grid.at(k);
    return ch >= 1 && ch <= mice::MouseCount ? view::ToRgb(mice.Mouse(ch).color) : 0;
}

// The client size the run is laid out for, the seed for its random source, and how many pixels
// wide each square is drawn.
struct RunCase {
    view::Size client;
    uint64_t seed;
    int scale;
};

TEST(Picture, FinishedRunShowsEdgeWallsAndTrailsOnly)
{
    const Pixel blue = view::ToRgb(view::EdgeColour);
    const Pixel black = view::ToRgb(view::WallColour);
    const Pixel white = view::ToRgb(view::SpaceColour);
    const Pixel red = view::ToRgb(view::HeadColour);
    // Scale 1 checks single-pixel squares, and the three sizes give grids of very different
    // widths.
    const RunCase cases[] = {{{200, 160}, 1, 1}, {{640, 480}, 5, 4}, {{1920, 1080}, 77, 3}};
    for (const RunCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.client.width << "x" << c.client.height << " seed " << c.seed);
        maze::DefaultRandom random{c.seed};
        const mice::Run run = cli::RunToEnd(c.client, random);
        const maze::Grid& grid = run.grid;
        const view::Bitmap image = cli::Picture(grid, run.mice, c.scale);
        // The picture is exactly the grid at `scale` pixels per square, with no margin.
        ASSERT_EQ(image.GetSize(), (view::Size{grid.W() * c.scale, grid.H() * c.scale}));

        int faults = 0;
        // Counting faults stops the loop after five reports, so one wrong picture cannot flood the
        // output.
        for (int32_t k = 1; k <= grid.Size() && faults < 5; ++k) {
            const int32_t c0 = grid.ColOf(k);
            const int32_t r0 = grid.RowOf(k);
            const std::optional<Pixel> got = SquareColour(image, grid, k, c.scale);
            const bool ring = c0 == 1 || r0 == 1 || c0 == grid.W() || r0 == grid.H();
            // The checks are applied in order: the outer ring first, then walls, then mice and
            // marks.
            Pixel want = ring ? blue : grid.at(k) == maze::Wall ? black : Expected(grid, run.mice, k);
            // White (open space) and red (a head) count as faults even when they match `want`,
            // because the test requires a finished run to show neither.
            if (!got || *got != want || *got == white || *got == red) {
                ++faults;
                // A mixed square is printed as 0 followed by "(mixed)".
                ADD_FAILURE() << "square (" << c0 << ", " << r0 << ") is " << std::hex
                              << (got ? *got : 0u) << (got ? "" : " (mixed)") << ", expected " << want;
            }
        }
    }
}

// A hand-made grid with two mice on one square, a mouse on a square nobody
// has marked, and an unmarked square nobody stands on.
class Hand : public testing::Test {
protected:
    void SetUp() override
    {
        // The chosen squares sit at odd coordinates, and the test expects (4, 3), between two of
        // them, to be a wall.
        maze::Layout(grid, {9, 9});
        shared = grid.CellIndex(3, 3);
        lone = grid.CellIndex(5, 3);
        empty = grid.CellIndex(7, 3);
        rest = grid.CellIndex(3, 5);
        // Square `shared` carries mouse 3's mark, but mice 1 and 2 stand on it, so mouse 2's
        // colour must cover both the mark and mouse 1.
        grid.at(shared) = 3;
        grid.at(lone) = maze::Space;
        grid.at(empty) = maze::Space;
        grid.at(rest) = 4;
        // Each mouse gets its own colour, so a mix-up shows. All of them start on `rest`, which is
        // marked 4, so the highest-numbered mouse left there must show.
        for (int n = 1; n <= mice::MouseCount; ++n) {
            mice.Mouse(n).color = 0x006100 + n;
            mice.Mouse(n).pos = rest;
        }
        // Mice 1, 2 and 5 are moved off `rest` only after every mouse has been placed there.
        mice.Mouse(1).pos = shared;
        mice.Mouse(2).pos = shared;
        mice.Mouse(5).pos = lone;
    }

    Pixel Colour(int n) const { return view::ToRgb(mice.Mouse(n).color); }

    maze::Grid grid;
    mice::Mice mice;
    int32_t shared = 0;
    int32_t lone = 0;
    int32_t empty = 0;
    int32_t rest = 0;
};

TEST_F(Hand, MiceArePaintedOverTheirSquaresInNumberOrder)
{
    // At scale 2, each square is 2 by 2 pixels, so SquareColour also checks that the square is one
    // solid colour.
    const int scale = 2;
    const view::Bitmap image = cli::Picture(grid, mice, scale);
    EXPECT_EQ(SquareColour(image, grid, shared, scale), Colour(2));
    EXPECT_EQ(SquareColour(image, grid, lone, scale), Colour(5));
    EXPECT_EQ(SquareColour(image, grid, rest, scale), Colour(mice::MouseCount));
    EXPECT_EQ(SquareColour(image, grid, empty, scale), view::ToRgb(view::SpaceColour));
    EXPECT_EQ(SquareColour(image, grid, grid.CellIndex(4, 3), scale), view::ToRgb(view::WallColour));
    // Column W is the outer ring, so the square there shows the edge colour.
    EXPECT_EQ(SquareColour(image, grid, grid.CellIndex(grid.W(), 4), scale), view::ToRgb(view::EdgeColour));
}

TEST(Picture, RefusesPicturesOverTheSideLimit)
{
    maze::Grid grid;
    maze::Layout(grid, maze::SizeFor(7680, 4320));
    // Integer division makes `largest` times W fit within the limit, while `largest` + 1 times W
    // goes past it.
    const int largest = cli::PictureMaxSide / grid.W();
    EXPECT_TRUE(cli::PictureSize(grid, largest));
    EXPECT_FALSE(cli::PictureSize(grid, largest + 1));
    EXPECT_FALSE(cli::PictureSize(grid, 0));
    mice::Mice none;
    // Over the limit, Picture gives a null bitmap instead of drawing.
    EXPECT_TRUE(cli::Picture(grid, none, largest + 1).Null());
}

// A directory holding one existing picture file.
class Saving : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("a.png")).toStdString();
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes when SetUp returns, so the old bytes are in the file before any test
        // reads it.
        file.write(old);
        maze::DefaultRandom random{3};
        const mice::Run run = cli::RunToEnd({200, 160}, random);
        picture = cli::Picture(run.grid, run.mice, 4);
    }

    QStringList Entries() const
    {
        // Hidden entries are listed too, so a temporary file left behind under a dot name would
        // show.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QByteArray Contents() const
    {
        QFile file(QString::fromStdString(path));
        // An unreadable file gives an empty array, which never equals `old`.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::string In(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }

    QTemporaryDir dir;
    std::string path;
    const QByteArray old = "an earlier picture";
    view::Bitmap picture;
    platform::PosixOutputFiles files;
};

TEST_F(Saving, ReplacesAnExistingFileWithTheCompletePicture)
{
    // No value means the save succeeded; otherwise SavePicture returns an error message.
    EXPECT_EQ(cli::SavePicture(picture, path, files), std::nullopt);
    const QImage back(QString::fromStdString(path), "png");
    ASSERT_FALSE(back.isNull());
    // The reader may return another format, so the image is converted before being compared with
    // ToImage's RGB32.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), ToImage(picture));
    // Saved pictures say 96 dots per inch, whatever screen the program runs on.
    EXPECT_EQ(back.dotsPerMeterX(), static_cast<int>(cli::PictureDotsPerMeter));
    EXPECT_EQ(back.dotsPerMeterY(), static_cast<int>(cli::PictureDotsPerMeter));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("a.png")});
}

TEST_F(Saving, FailedWriteLeavesTheExistingFileAndNoTemporaryFile)
{
    // A null bitmap cannot be encoded, so the save fails at the encoding step. Its message must
    // name the path, and a.png must keep its old bytes.
    const auto error = cli::SavePicture(view::Bitmap(), path, files);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(path), std::string::npos) << *error;
    EXPECT_EQ(Contents(), old);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("a.png")});

    // A failed save to a new name must not leave a b.png behind.
    EXPECT_TRUE(cli::SavePicture(view::Bitmap(), In("b.png"), files));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("a.png")});
}

TEST_F(Saving, UnwritablePlacesAreRefusedAndLeftAlone)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("d.png")));
    const QStringList before = Entries();
    const std::string places[] = {
        In("missing/b.png"),
        In("a.png/b.png"),   // a file where a directory should be
        In("d.png"),         // a directory where the file should be
    };
    for (const std::string& place : places) {
        SCOPED_TRACE(place);
        // Each place must be refused before anything is written, by CheckWritable and again by
        // SavePicture, with a message naming the place.
        const auto checked = cli::CheckWritable(place, files);
        ASSERT_TRUE(checked);
        EXPECT_NE(checked->find(place), std::string::npos) << *checked;
        EXPECT_TRUE(cli::SavePicture(picture, place, files));
        EXPECT_EQ(Entries(), before);
        EXPECT_EQ(Contents(), old);
    }
}

TEST_F(Saving, ReadOnlyDirectoryIsRefused)
{
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    // The directory is made read-only, and `access` then checks whether the current user can still
    // write to it, which it reports for root.
    const bool bypassed = ::access(QFile::encodeName(dir.path()).constData(), W_OK) == 0;
    const auto checked = cli::CheckWritable(path, files);
    const auto saved = cli::SavePicture(picture, path, files);
    // Write permission is restored before any skip or assertion so that QTemporaryDir can remove
    // the directory.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (bypassed)
        GTEST_SKIP() << "permissions do not bind this user";
    EXPECT_TRUE(checked);
    EXPECT_TRUE(saved);
    EXPECT_EQ(Contents(), old);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("a.png")});
}

}  // namespace
