#pragma once
// The birds level: a sky with clouds, trees, swaying branches and grass, two themes at once, and
// three rounds of birds and numbered eggs one after another (counting from 1, counting on from a
// random number, and counting on for one calling bird at a time). Each round pays 3 stars, or 2
// after a wrong drop; after the third the level-complete panel opens.
#include <memory>
#include <string>
#include <vector>

#include "engine/display/display_object.h"
#include "engine/display/geometry.h"
#include "engine/scene/scene.h"
#include "frame/imghelper.h"

namespace zef {

class birdshelper;
class star_in_bag;

class birds01 : public engine::Scene {
public:
    static constexpr const char* kId = "birds01";
    // The pictures the level is drawn from, named ahead of its making so that they decode during
    // the fade to it.
    static std::vector<std::string> pictures();
    // The perches, left to right, and the level types of the rounds, in order.
    static const std::vector<engine::Point>& birds_positions();
    static const std::vector<int>& round_types();

    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    // Ends the current round, if any, and starts the next, or ends the level after the last.
    void nextRound();

private:
    void addCloud(double x, double y, const std::string& skin, double speed);
    void decorate(engine::SceneEvent& event);
    void addDecoration(const std::string& path, const std::string& animation, double x, double y,
                       engine::Group* into, double speed = 1.0);
    void stopMusic() const;
    void endRound();

    engine::GroupPtr background_, clouds_, front_, rounds_, hud_;
    sheet_list sheets_;
    std::shared_ptr<star_in_bag> stars_;
    std::shared_ptr<birdshelper> round_;
    size_t round_counter_ = 0;
    bool finishing_ = false;
};

}  // namespace zef
