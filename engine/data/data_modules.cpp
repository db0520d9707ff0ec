/*
 * Loads JSON files by dotted module name and keeps each parsed one in loaded_. load looks there
 * first, then turns the name into a path, reads and parses it; a failure is logged, gives null and
 * is not remembered, so the next load tries again.
 */
#include "engine/data/data_modules.h"

#include "engine/core/log.h"
#include "engine/data/json.h"

namespace engine {

DataModules::DataModules(const Files& files) : files_(files) {}

// Turns "ui.menu" into "ui/menu.json". An empty part, as in "", ".menu" or "ui..menu", gives an
// empty string, which load takes as an invalid name.
std::string DataModules::file_of(std::string_view name) {
    std::string file;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::string_view part = name.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty()) {
            return {};
        }
        file += part;
        if (dot == std::string_view::npos) {
            return file + ".json";
        }
        file += '/';
        start = dot + 1;
    }
}

std::shared_ptr<nlohmann::json> DataModules::load(std::string_view name) {
    if (const auto found = loaded_.find(name); found != loaded_.end()) {
        // Callers share one object, so a change made by one is seen by the others.
        return found->second;
    }
    const std::string file = file_of(name);
    if (file.empty()) {
        log_line("data module \"" + std::string(name) + "\": not a valid module name");
        return nullptr;
    }
    const FileText text = files_.read_text(file, Folder::resource);
    if (!text.ok()) {
        log_line("data module " + std::string(name) + ": " + text.error);
        return nullptr;
    }
    JsonParse parsed = parse_json(text.text);
    if (!parsed.ok()) {
        log_line("data module " + std::string(name) + ": " + file + " does not decode: " + parsed.error);
        return nullptr;
    }
    auto module = std::make_shared<nlohmann::json>(std::move(parsed.value));
    loaded_.emplace(std::string(name), module);
    return module;
}

void DataModules::unload(std::string_view name) {
    if (const auto found = loaded_.find(name); found != loaded_.end()) {
        // Drops only this class's reference: holders keep the old object, and the next load builds
        // a separate one from the file.
        loaded_.erase(found);
    }
}

bool DataModules::is_loaded(std::string_view name) const {
    return loaded_.find(name) != loaded_.end();
}

}  // namespace engine
