#pragma once
// A seedable random generator. The numbers it draws depend only on the seed, on every platform:
// the ranges are cut from the raw Mersenne Twister output by our own arithmetic, not by the
// standard library's distributions.
#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(std::uint32_t seed = 5489u);

    void seed(std::uint32_t n);

    // A whole number from lo to hi, both included; the bounds may come in either order.
    int integer(int lo, int hi);

    // A number in [0, 1) with 53 random bits.
    double uniform();

private:
    std::mt19937 generator_;
};

}  // namespace engine
