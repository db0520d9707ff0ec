// The water of the river levels: the layer "river" is drawn as plain dark blue rectangles, one for
// each of its assets, whatever picture the asset names. It neither blocks nor carries the hero;
// where he may go stays with the walk rectangles and the turtle lanes.
#include "engine/app/runtime.h"
#include "frame/main.h"
#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/layout_fields.h"

namespace zef::lab {

namespace {

constexpr float kWaterRed = 18 / 255.0f, kWaterGreen = 63 / 255.0f, kWaterBlue = 112 / 255.0f;

}  // namespace

void build_river(const nlohmann::json& layer, engine::Group& group, const level_geometry& geometry) {
    auto& display = gb().runtime->display();
    for (const auto& asset : assets_of(layer)) {
        auto water = display.newRect(number_or(asset, "x", 0) + geometry.data_correction_offset_x,
                                     number_or(asset, "y", 0) + geometry.data_correction_offset_y,
                                     number_or(asset, "width", 0), number_or(asset, "height", 0), &group);
        water->setAnchor(number_or(asset, "anchorX", 0), number_or(asset, "anchorY", 0));
        water->setFillColor(kWaterRed, kWaterGreen, kWaterBlue, 1);
        water->name = "river";
    }
}

}  // namespace zef::lab
