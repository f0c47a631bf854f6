#pragma once

#include <ostream>

#include "geometry.h"

namespace view {

// How a failed check shows a view.
inline std::ostream& operator<<(std::ostream& out, const Geometry& g)
{
    return out << "{blocksize " << g.blocksize << ", offset " << g.offsetx << ", " << g.offsety << "}";
}

}  // namespace view
