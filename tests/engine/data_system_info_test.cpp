/*
 * Tests two small sources of outside values: SystemInfo, which finds the language and platform
 * settings, and Random, a seeded number generator. The language tests change the process
 * environment, so they go through a guard that puts it back. The Random tests use fixed seeds, so
 * the statistical checks give the same result on each run.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/data/system_info.h"

namespace {

TEST(SystemInfo, LanguageCodeOfALocale) {
    struct Case {
        const char* locale;
        const char* code;
    };
    // The code is what stands before the first "_", "-", "." or "@", with its case kept, as KO
    // shows. The names C and POSIX, with or without an encoding, and an empty locale fall back to
    // "en".
    for (const Case& c : {Case{"de_DE.UTF-8", "de"}, Case{"pt_BR", "pt"}, Case{"ko", "ko"}, Case{"KO_KR", "KO"},
                          Case{"zh-Hans", "zh"}, Case{"sr@latin", "sr"}, Case{"C", "en"}, Case{"C.UTF-8", "en"},
                          Case{"POSIX", "en"}, Case{"", "en"}}) {
        EXPECT_EQ(engine::language_of_locale(c.locale), c.code) << c.locale;
    }
}

// Sets environment variables for one test and puts the old values back.
class Environment {
public:
    // A null value unsets the variable. The old value is copied before the change, because setenv
    // and unsetenv may invalidate what getenv returned. The name is kept as a bare pointer and
    // must outlive this object; string literals do.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~Environment() {
        // Goes backwards so that a name set several times ends on its first saved value. LC_ALL
        // below is saved as its original, then as unset, then as "ja_JP.UTF-8"; put back in
        // reverse, the original comes last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            it->second ? ::setenv(it->first, it->second->c_str(), 1) : ::unsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(SystemInfo, LanguageFollowsThePosixOrderOfTheEnvironment) {
    Environment env;
    // All three variables are set or cleared first, so the settings of the machine running the
    // test play no part.
    env.set("LANG", "fr_FR.UTF-8");
    env.set("LC_MESSAGES", nullptr);
    env.set("LC_ALL", nullptr);
    EXPECT_EQ(engine::SystemInfo().language(), "fr");
    env.set("LC_MESSAGES", "it_IT");
    EXPECT_EQ(engine::SystemInfo().language(), "it");
    env.set("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(engine::SystemInfo().language(), "ja");
    env.set("LC_ALL", "");  // empty counts as not set
    EXPECT_EQ(engine::SystemInfo().language(), "it");
}

TEST(SystemInfo, DesktopValuesAndTheirOverrides) {
    engine::SystemInfo system;
    EXPECT_EQ(system.platform_name(), "Linux");
    EXPECT_EQ(system.target_store(), "none");
    EXPECT_EQ(system.environment(), "device");
    EXPECT_EQ(system.advertising_id(), "00000000-0000-0000-0000-000000000000");
    EXPECT_GT(system.clock_seconds(), 1700000000);

    system.set_language("KO");
    system.set_platform_name("Android");
    system.set_target_store("google");
    system.set_environment("simulator");
    EXPECT_EQ(system.language(), "KO");
    EXPECT_EQ(system.platform_name(), "Android");
    EXPECT_EQ(system.target_store(), "google");
    EXPECT_EQ(system.environment(), "simulator");
}

TEST(Random, TheSeedFixesTheSequence) {
    engine::Random a(42), b(42), c(43);
    std::vector<int> from_a, from_b, from_c;
    for (int i = 0; i < 20; ++i) {
        from_a.push_back(a.integer(1, 1000));
        from_b.push_back(b.integer(1, 1000));
        from_c.push_back(c.integer(1, 1000));
    }
    EXPECT_EQ(from_a, from_b);
    EXPECT_NE(from_a, from_c);

    a.seed(42);
    // Seeding again restarts the sequence, even after 20 draws.
    EXPECT_EQ(a.integer(1, 1000), from_a[0]);
}

TEST(Random, IntegerCoversItsInclusiveRangeEvenly) {
    engine::Random random(7);
    std::array<int, 6> counts{};
    const int draws = 60000;
    for (int i = 0; i < draws; ++i) {
        const int value = random.integer(1, 6);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 6);
        ++counts[static_cast<std::size_t>(value - 1)];
    }
    for (int count : counts) {
        // Each face is expected 60000 / 6 = 10000 times, and a twentieth of that, 500, is allowed
        // either way.
        EXPECT_NEAR(count, draws / 6, draws / 6 / 20);
    }
}

TEST(Random, IntegerEdgeRanges) {
    engine::Random random(1);
    EXPECT_EQ(random.integer(5, 5), 5);
    for (int i = 0; i < 100; ++i) {
        // Bounds given the wrong way round are taken as the range -2..3.
        const int swapped = random.integer(3, -2);
        EXPECT_GE(swapped, -2);
        EXPECT_LE(swapped, 3);
        const int negative = random.integer(-10, -8);
        EXPECT_GE(negative, -10);
        EXPECT_LE(negative, -8);
    }
    bool low = false, high = false;
    for (int i = 0; i < 1000 && !(low && high); ++i) {
        // The full range holds 2^32 values, more than an int can count, so a width worked out in
        // int would overflow. Seeing both signs shows that the draws are not stuck on one side;
        // the loop ends as soon as both have come.
        const int v = random.integer(INT_MIN, INT_MAX);
        low = low || v < 0;
        high = high || v > 0;
    }
    EXPECT_TRUE(low && high);
}

TEST(Random, UniformStaysBelowOne) {
    engine::Random random(3);
    double sum = 0;
    const int draws = 100000;
    for (int i = 0; i < draws; ++i) {
        const double value = random.uniform();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        sum += value;
    }
    // The mean of 100000 even draws strays by about 0.29 / sqrt(100000), or 0.0009, so 0.01 leaves
    // ample room.
    EXPECT_NEAR(sum / draws, 0.5, 0.01);
}

}  // namespace
