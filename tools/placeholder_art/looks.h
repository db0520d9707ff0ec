#pragma once
// The table of looks (res/art/looks.json): which drawing each frame gets, chosen by the name of the
// file that names its picture and by the frame's name. The first entry whose patterns both match
// wins, so the table lists the most specific patterns first.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/placeholder_art/colour.h"

namespace tools {

struct Look {
    std::string name;     // "sheet pattern : frame pattern", as the report shows it
    std::string sheet;    // pattern on the naming file under res/, without ".json": "common/*"
    std::string frame;    // pattern on the frame's name: "button_play_*"
    std::string kind;     // figure, button, text or scenery
    nlohmann::json data;  // the whole entry, read by the painter
};

struct LookMatch {
    const Look* look = nullptr;
    std::string star;  // what the first wildcard of the frame pattern stood for
};

// "*" stands for any run of characters, "?" for one; everything else stands for itself.
// `star` receives what the first wildcard ("*", or a run of "?") matched.
bool pattern_matches(const std::string& pattern, const std::string& text, std::string* star = nullptr);

class LookTable {
public:
    LookTable() = default;
    // A missing table gives no looks (every frame is a named box); a malformed one, or a
    // malformed entry, is logged and left out.
    static LookTable load(const std::filesystem::path& file);

    std::optional<LookMatch> find(const std::string& sheet, const std::string& frame) const;
    const std::vector<Look>& looks() const { return looks_; }

    // A colour from "#rrggbb", "#rrggbbaa" or a name of the table's palette; `fallback` when
    // the text is neither.
    Colour colour(const nlohmann::json& value, Colour fallback) const;
    // The font file for a role ("figure", "latin", "cjk"); empty when the table names none.
    std::string font(const std::string& role) const;
    // The res/ folders all of whose frames must have a look.
    const std::vector<std::string>& complete_areas() const { return complete_; }

private:
    std::vector<Look> looks_;
    std::map<std::string, Colour> palette_;
    std::map<std::string, std::string> fonts_;
    std::vector<std::string> complete_;
};

}  // namespace tools
