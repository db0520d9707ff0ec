#include "engine/core/random.h"

#include <utility>

namespace engine {

Random::Random(std::uint32_t seed) : generator_(seed) {}

void Random::seed(std::uint32_t n) {
    generator_.seed(n);
}

int Random::integer(int lo, int hi) {
    if (hi < lo) {
        std::swap(lo, hi);
    }
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
    if (span > 0xFFFFFFFFull) {  // the whole range of int: every draw fits
        return static_cast<int>(static_cast<std::int64_t>(lo) + generator_());
    }
    // Rejection sampling: drop the draws of the last, incomplete run so that every value is
    // equally likely.
    const std::uint64_t runs = 0x100000000ull / span;
    const std::uint64_t limit = runs * span;
    std::uint64_t draw = generator_();
    while (draw >= limit) {
        draw = generator_();
    }
    return static_cast<int>(static_cast<std::int64_t>(lo) + static_cast<std::int64_t>(draw / runs));
}

double Random::uniform() {
    const std::uint64_t high = generator_() >> 5;  // 27 bits
    const std::uint64_t low = generator_() >> 6;   // 26 bits
    return static_cast<double>((high << 26) | low) / 9007199254740992.0;  // 2^53
}

}  // namespace engine
