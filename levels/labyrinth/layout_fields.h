#pragma once
// Reading the fields of a layout asset, a missing or mistyped field counting as its default.
#include <string>

#include <nlohmann/json.hpp>

namespace zef::lab {

inline double number_or(const nlohmann::json& record, const char* key, double fallback) {
    if (!record.is_object()) return fallback;
    auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : fallback;
}

inline std::string text_or_empty(const nlohmann::json& record, const char* key) {
    if (!record.is_object()) return {};
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The layer's assets, or an empty list.
inline const nlohmann::json& assets_of(const nlohmann::json& layer) {
    static const nlohmann::json none = nlohmann::json::array();
    if (!layer.is_object()) return none;
    auto it = layer.find("assets");
    return it != layer.end() && it->is_array() ? *it : none;
}

}  // namespace zef::lab
