/*
 * Fills the grid-character-to-pixel table: spaces by default, then edge, wall and each mouse's
 * trail colour.
 */
#include "colours.h"

#include "grid.h"

namespace view {

ColourTable::ColourTable(const mice::Mice& mice)
{
    rgb_.fill(ToRgb(SpaceColour));
    rgb_[maze::Edge] = ToRgb(EdgeColour);
    rgb_[maze::Wall] = ToRgb(WallColour);
    // Mouse n's trail colour goes at entry n itself, for n from 1 to MouseCount.
    for (int n = 1; n <= mice::MouseCount; ++n)
        rgb_[static_cast<size_t>(n)] = ToRgb(mice.Mouse(n).color);
}

}  // namespace view
