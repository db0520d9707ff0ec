#pragma once
// pex: reads a particle-emitter description file (".pex", the XML that particle-effect editors
// write) into the flat parameter record that the engine's particle emitter is made from.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace zef::pex {

// Reads `path` inside `resource_folder`. Each element gives keys by its name and its attributes'
// names (gravity x="0" y="-300" gives gravityx and gravityy; startColor red="1" gives
// startColorRed; value="5" gives the element's own name); "texture" gives textureName.
// particleLifeSpan 0 becomes 1 and is copied to particleLifespan; textureFileName is `texture`
// when given, else the file's own texture name.
// A file that cannot be read logs "<path> not found" and gives nullopt.
std::optional<nlohmann::json> load(const std::filesystem::path& resource_folder, const std::string& path,
                                   const std::optional<std::string>& texture = std::nullopt);

}  // namespace zef::pex
