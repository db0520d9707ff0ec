#pragma once
// Shared pieces of the particle tests: the fixture picture and records, and a fixed frame step.
#include <string>

namespace particles_test {

inline const std::string kFixtures = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/fixtures/particles";
inline const std::string kDot = kFixtures + "/dot.png";

// A step that adds up exactly in binary, so that emission counts fall on whole particles.
constexpr double kStep = 12.5;

}  // namespace particles_test
