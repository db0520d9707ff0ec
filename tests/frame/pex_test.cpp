/*
 * Loads a particle emitter file into a record of named values and checks what the caller gets. One
 * test compares the whole record, one passes a texture of its own, and one asks for paths that
 * cannot be read. Failure is reported by an empty result plus a log line, so the last test swaps
 * in its own log sink for a while.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "frame/pex.h"

namespace {

const std::string kFixtures = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/fixtures";

TEST(Pex, ReadsEveryParameterOfAnEmitterFile) {
    auto record = zef::pex::load(kFixtures, "pex/rain.pex");
    ASSERT_TRUE(record);
    struct Case {
        const char* key;
        double value;
    };
    // The lifespan is expected under two spellings, `particleLifeSpan` and `particleLifespan`,
    // with the same value.
    std::vector<Case> numbers = {
        {"sourcePositionx", 0},       {"sourcePositiony", 0},     {"sourcePositionVariancex", 600},
        {"sourcePositionVariancey", 0},
        {"speed", 300},               {"speedVariance", 40},      {"particleLifespanVariance", 0.5},
        {"angle", -90},               {"gravityx", 0},            {"gravityy", -300},
        {"startColorRed", 0.7},       {"startColorGreen", 0.8},   {"startColorBlue", 1},
        {"startColorAlpha", 0.9},     {"finishColorRed", 0.5},    {"finishColorGreen", 0.6},
        {"finishColorBlue", 1},       {"finishColorAlpha", 0},
        {"maxParticles", 250},        {"emitterType", 0},         {"blendFuncSource", 770},
        {"duration", -1},             {"rotationStart", 12.5},    {"particleLifeSpan", 1},
        {"particleLifespan", 1},
    };
    for (const auto& c : numbers) {
        // The key is checked first because `[]` on a missing key would add it, which would also
        // upset the size check at the end.
        ASSERT_TRUE(record->contains(c.key)) << c.key;
        ASSERT_TRUE((*record)[c.key].is_number()) << c.key;
        EXPECT_DOUBLE_EQ((*record)[c.key].get<double>(), c.value) << c.key;
    }
    EXPECT_EQ((*record)["textureName"], "rain_drop.png");
    EXPECT_EQ((*record)["textureFileName"], "rain_drop.png");
    for (const char* absent : {"radialAcceleration", "rotationStartData", "textureData", "particleEmitterConfig",
                               "texture"}) {
        EXPECT_FALSE(record->contains(absent)) << absent;
    }
    // 25 numbers and the two texture names make 27 entries, so any further key in the record fails
    // the test.
    EXPECT_EQ(record->size(), numbers.size() + 2);
}

// Only `textureFileName` follows the third argument; `textureName` still holds the name from the
// file.
TEST(Pex, AGivenTextureReplacesTheFilesOwn) {
    auto record = zef::pex::load(kFixtures, "pex/rain.pex", "res/rain.png");
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["textureFileName"], "res/rain.png");
    EXPECT_EQ((*record)["textureName"], "rain_drop.png");
}

TEST(Pex, AMissingFileIsReportedToTheCaller) {
    std::vector<std::string> lines;
    auto previous = engine::set_log_sink([&](std::string_view line) { lines.emplace_back(line); });
    // The second path is the folder that holds `rain.pex`. A folder must be reported just like a
    // file that does not exist.
    for (std::string path : {"res/none.pex", "pex"}) {
        lines.clear();
        EXPECT_FALSE(zef::pex::load(kFixtures, path)) << path;
        EXPECT_EQ(lines, std::vector<std::string>{path + " not found"});
    }
    // The sink writes to the local `lines`, so it must be replaced before the test returns. The
    // checks above are EXPECTs, which do not leave the function early.
    engine::set_log_sink(previous);
}

}  // namespace
