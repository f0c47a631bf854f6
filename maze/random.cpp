/*
 * Produces the program's random numbers. Seed spreads one 64-bit value over the four state words,
 * Randomize seeds from two clocks, Next advances the state, and Random maps 32 bits of each Next
 * onto 0..n-1.
 */
#include "random.h"

#include <chrono>

namespace maze {

namespace {

uint64_t SplitMix(uint64_t& x)
{
    uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// k must lie in 1..63, because a shift by 64 is undefined; the callers pass 7, 32 and 45.
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void DefaultRandom::Seed(uint64_t seed)
{
    // SplitMix advances seed in place, so each of the four words gets a different output.
    for (auto& word : s_)
        word = SplitMix(seed);
}

void DefaultRandom::Randomize()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    // Rotating the steady count by 32 moves its fast-changing low bits into the high half before
    // the XOR.
    Seed(static_cast<uint64_t>(now.count()) ^ Rotl(static_cast<uint64_t>(ticks.count()), 32));
}

uint64_t DefaultRandom::Next()
{
    const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

// Lemire's multiply-and-reject: exactly uniform over 0..n-1.
int32_t DefaultRandom::Random(int32_t n)
{
    const auto range = static_cast<uint32_t>(n);
    uint64_t m = (Next() >> 32) * range;
    auto low = static_cast<uint32_t>(m);
    if (low < range) {
        // This is 2^32 mod range: for n = 3 it is 1, so only a low word of 0 is drawn again.
        const uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            m = (Next() >> 32) * range;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int32_t>(m >> 32);
}

}  // namespace maze
