#pragma once

#include <cstdint>
#include <optional>

namespace maze {

// The program's one source of random numbers. Everything that draws goes
// through Random(n), so tests can substitute a source that fixes or counts
// the draws.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniformly distributed integer in 0..n-1; n must be positive.
    virtual int32_t Random(int32_t n) = 0;
};

// A fast, well-mixed generator (xoshiro256**). Unseeded it is
// deterministic; Randomize() reseeds it from the clock.
class DefaultRandom final : public RandomSource {
public:
    DefaultRandom() { Seed(0); }
    explicit DefaultRandom(uint64_t seed) { Seed(seed); }
    void Seed(uint64_t seed);
    void Randomize();
    // Seeds with `seed`, or from the clock without one.
    void Reseed(std::optional<uint64_t> seed) { seed ? Seed(*seed) : Randomize(); }
    int32_t Random(int32_t n) override;

private:
    uint64_t Next();
    uint64_t s_[4] = {};
};

}  // namespace maze
