#include "geometry.h"

#include <cmath>

namespace view {

// The product (q - squares) / 2 * blocksize carries q's rounding error e
// (q = extent / blocksize + e) as e * blocksize / 2, far below half a
// pixel. It only matters when the exact value lies half-way between two
// integers: then its sign picks the neighbour, and only an exact q leaves
// the tie to the even one. The sign of q * blocksize - extent is exact
// when computed with a single rounding, which fma guarantees.
int32_t CentredOffset(int32_t extent, int32_t squares, int32_t blocksize)
{
    const int64_t twice = int64_t{extent} - int64_t{squares} * blocksize;
    const int64_t low = FloorDiv(twice, 2);
    if (twice % 2 == 0)
        return static_cast<int32_t>(low);

    const double q = static_cast<double>(extent) / blocksize;
    const double error = std::fma(q, static_cast<double>(blocksize), -static_cast<double>(extent));
    if (error > 0)
        return static_cast<int32_t>(low + 1);
    if (error < 0)
        return static_cast<int32_t>(low);
    return static_cast<int32_t>(low % 2 == 0 ? low : low + 1);
}

int32_t RoundDiv(double numerator, double denominator)
{
    return static_cast<int32_t>(std::nearbyint(numerator / denominator));
}

}  // namespace view
