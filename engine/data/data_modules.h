#pragma once
// Data modules: JSON files of the resource folder named with dots, "res.common.numbers_atlas" being
// "res/common/numbers_atlas.json". A module is read once and shared until it is unloaded; the next
// load after that reads the file afresh (holders of the old value keep it).
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/data/files.h"

namespace engine {

class DataModules {
public:
    explicit DataModules(const Files& files);

    // The module's value, or null (with a logged line) when its file is missing or broken.
    std::shared_ptr<nlohmann::json> load(std::string_view name);
    void unload(std::string_view name);
    bool is_loaded(std::string_view name) const;

    // "res.a.b" -> "res/a/b.json"; empty for a name with an empty part.
    static std::string file_of(std::string_view name);

private:
    const Files& files_;
    std::map<std::string, std::shared_ptr<nlohmann::json>, std::less<>> loaded_;
};

}  // namespace engine
