#pragma once
// Reading the fields of a layout asset, a missing or mistyped field counting as its default.
#include <nlohmann/json.hpp>

#include "engine/data/json.h"

namespace zef::lab {

using engine::number_or;
using engine::text_or_empty;

// The layer's assets, or an empty list.
inline const nlohmann::json& assets_of(const nlohmann::json& layer) {
    static const nlohmann::json none = nlohmann::json::array();
    if (!layer.is_object()) return none;
    auto it = layer.find("assets");
    return it != layer.end() && it->is_array() ? *it : none;
}

}  // namespace zef::lab
