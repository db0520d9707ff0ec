#pragma once
// Build settings, read before the game starts.
namespace zef::config {

// The content area as the build writes it (portrait); the game plays it in landscape, 1136 by 768.
constexpr int content_width = 768;
constexpr int content_height = 1136;
constexpr const char* scale_mode = "zoomEven";
constexpr int fps = 30;
// Pictures come from their "@2x" twins from this device scale up.
constexpr double image_suffix_scale = 1.6;
constexpr const char* image_suffix = "@2x";
constexpr bool runtime_error_dialogs = false;
constexpr const char* version = "1.6";

}  // namespace zef::config
