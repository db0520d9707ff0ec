#pragma once
// A child who wins the birds level: in each round the two eggs the hand gave show where the count
// starts and which way it goes, so every other egg goes to its bird; in the calling round each egg
// waits for its bird to call.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "levels/birds/birds_fixture.h"

namespace zef::testing {

class BirdsPlayer : public BirdsTest {
protected:
    // One round: the two eggs the hand gave show where the count starts and which way it goes;
    // in the calling round each egg waits for its bird to call.
    void play_round(bool calling_round) {
        const std::vector<seen_bird> perched = wait_for_perched_birds();
        ASSERT_EQ(perched.size(), 8u);
        std::vector<std::pair<int, int>> given;  // perch, number
        std::set<int> fed;
        for (const seen_egg& e : eggs()) {
            if (e.touchable) continue;
            given.emplace_back(nearest(perched, e.cx), e.number);
            fed.insert(given.back().first);
        }
        ASSERT_EQ(given.size(), 2u) << "the hand gives two eggs";
        const int step = (given[1].second - given[0].second) / (given[1].first - given[0].first);
        const int start = given[0].second - step * given[0].first;
        while (fed.size() < 8) {
            int target = -1;
            if (calling_round) {
                for (int f = 0; f < 150 && target < 0; ++f) {
                    for (int i : calling(perched))
                        if (!fed.count(i)) target = i;
                    if (target < 0) runtime->frames(1);
                }
                ASSERT_GE(target, 0) << "no bird calls";
            } else {
                for (int i = 0; i < 8 && target < 0; ++i)
                    if (!fed.count(i)) target = i;
            }
            const auto e = egg(start + step * target);
            ASSERT_TRUE(e && e->touchable) << "egg " << start + step * target;
            drag_to(*e, perched[static_cast<size_t>(target)]);
            const auto after = egg(e->number);
            ASSERT_TRUE(after && !after->touchable) << "egg " << e->number << " was not taken";
            fed.insert(target);
        }
    }

    void play_level() {
        play_round(false);
        runtime->wait(5400);
        play_round(false);
        runtime->wait(5400);
        play_round(true);
        // The birds fly off within 5200 ms; then the panel comes in.
        runtime->wait(9000);
    }

    std::vector<std::pair<double, double>> egg_places() const {
        std::vector<std::pair<double, double>> out;
        for (const auto& e : eggs()) out.emplace_back(e.cx, e.cy);
        return out;
    }
};

}  // namespace zef::testing
