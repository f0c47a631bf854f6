// The start of a run, shared by the window and the run without one.
#include <cstdint>

#include <gtest/gtest.h>

#include "random.h"
#include "run.h"

namespace {

bool SameRun(const mice::Run& a, const mice::Run& b)
{
    if (a.grid.Lab != b.grid.Lab || a.grid.totc != b.grid.totc || a.mice.dariempire != b.mice.dariempire)
        return false;
    for (int n = 1; n <= mice::MouseCount; ++n) {
        const mice::TTopo& x = a.mice.Mouse(n);
        const mice::TTopo& y = b.mice.Mouse(n);
        if (x.pos != y.pos || x.color != y.color || x.speed != y.speed || x.wait != y.wait || x.dir != y.dir)
            return false;
    }
    return true;
}

TEST(StartRun, OneSeedGivesOneRunAndTheSourceGoesOnToTheNext)
{
    struct Case {
        int32_t width;
        int32_t height;
        uint64_t seed;
    };
    for (const Case c : {Case{1, 1, 0}, Case{200, 160, 5}, Case{1920, 1080, 77}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " seed " << c.seed);
        maze::DefaultRandom a{c.seed};
        maze::DefaultRandom b{c.seed};
        const mice::Run first = mice::StartRun(c.width, c.height, a);
        EXPECT_TRUE(SameRun(first, mice::StartRun(c.width, c.height, b)));
        EXPECT_EQ(first.mice.dariempire, maze::CountSpaces(first.grid));

        // The next run from the same source is another maze, and the same
        // one for every source seeded alike.
        const mice::Run second = mice::StartRun(c.width, c.height, a);
        EXPECT_FALSE(SameRun(first, second));
        EXPECT_TRUE(SameRun(second, mice::StartRun(c.width, c.height, b)));
    }
}

TEST(StartRun, PlayedToTheEndEveryPassageIsMarked)
{
    maze::DefaultRandom random{3};
    mice::Run run = mice::StartRun(300, 200, random);
    mice::PlayToEnd(run);
    EXPECT_EQ(run.mice.dariempire, 0);
    EXPECT_EQ(maze::CountSpaces(run.grid), 0);
}

// FNV-1a over the grid's squares and the mice, byte by byte in a fixed
// order, so that the value does not depend on the platform's byte order or
// type sizes.
class Digest {
public:
    void Add(uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i) {
            hash_ ^= (value >> (8 * i)) & 0xFF;
            hash_ *= 0x100000001B3ULL;
        }
    }
    uint64_t Value() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ULL;
};

uint64_t DigestOf(const mice::Run& run)
{
    Digest d;
    d.Add(static_cast<uint32_t>(run.grid.totc), 4);
    d.Add(static_cast<uint32_t>(run.grid.totr), 4);
    for (const char16_t square : run.grid.Lab)
        d.Add(square, 2);
    for (int n = 1; n <= mice::MouseCount; ++n) {
        const mice::TTopo& m = run.mice.Mouse(n);
        d.Add(static_cast<uint8_t>(m.dir), 1);
        d.Add(m.speed, 1);
        d.Add(m.wait, 1);
        d.Add(static_cast<uint32_t>(m.pos), 4);
        d.Add(static_cast<uint32_t>(m.color), 4);
    }
    d.Add(static_cast<uint32_t>(run.mice.dariempire), 4);
    return d.Value();
}

// A seed gives the same maze, mice and finished picture on every platform
// and compiler (the Windows build runs this under wine): the values were
// taken from the Linux build.
TEST(StartRun, ASeedGivesTheSameRunOnEveryPlatform)
{
    struct Case {
        int32_t width;
        int32_t height;
        uint64_t seed;
        uint64_t started;
        uint64_t finished;
    };
    const Case cases[] = {
        {1, 1, 0, 0x512D83B1910D0539ULL, 0x41FC86317519C7FFULL},
        {200, 160, 5, 0xAC6E8B693735F874ULL, 0x06548D4824C14181ULL},
        {640, 480, 1, 0x240B9C3D7922681CULL, 0x92CB89204AF6E77EULL},
        {1366, 768, 0xFFFFFFFFFFFFFFFFULL, 0xA88535FE690AD626ULL, 0xD4F7CB480E657211ULL},
        {1920, 1080, 77, 0x811B4A9F472A0C06ULL, 0x24A3573F7642BBFCULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " seed " << c.seed);
        maze::DefaultRandom random{c.seed};
        mice::Run run = mice::StartRun(c.width, c.height, random);
        EXPECT_EQ(DigestOf(run), c.started);
        mice::PlayToEnd(run);
        EXPECT_EQ(DigestOf(run), c.finished);
    }
}

}  // namespace
