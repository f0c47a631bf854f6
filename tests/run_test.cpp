// The start of a run, shared by the window and the run without one.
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

}  // namespace
