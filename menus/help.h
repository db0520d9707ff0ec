#pragma once
// The help pages: a plate with three pictures, a title and a block of text for each level family,
// with buttons to page through them and a back button to the map.
//
// Pages are chosen by a position in the settings' `levels` (from 1); the page shown is that entry's
// `help`. Paging steps over the entries marked `skip_help` (the sub-levels) and wraps at both ends.
// Titles and texts are made of pre-rendered pieces placed by the tables
// "res.help.title_<N>_<lang>" and "res.help.quest_<N>_<lang>": each key a piece's frame name, each
// value its top-left corner {x, y} in the block. A page whose title, text or sheet is missing in the
// player's language is shown wholly in English (logged).
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"
#include "engine/scene/scene.h"
#include "frame/imghelper.h"

namespace zef {

// The position shown after "previous" from position i of `levels`: one down, wrapping from the
// first to the last, then down over every entry marked `skip_help`. Never more than one round, so a
// list marked all through ends where it started; 1 for an empty list.
int help_previous_index(const nlohmann::json& levels, int i);
// The position shown after "next": one up, wrapping past the last to the first, then up over every
// entry marked `skip_help`, never more than one round; 1 for an empty list.
int help_next_index(const nlohmann::json& levels, int i);

class help : public engine::Scene {
public:
    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

private:
    void build_page();
    void go_previous();
    void go_next();
    // The help page number N of entry index_ of `levels`.
    int page_number() const;
    static bool has_module(const std::string& name);
    // The help scene's sheet list with the help sheet of `lang` first, collected once a visit.
    const sheet_list& sheets_in(const std::string& lang);
    // The language page n is shown in: the player's when its title, text and sheet are all there,
    // otherwise English; each missing module is logged.
    std::string page_language(int n) const;
    // A block of pieces from a title or text table, its top at y, centred on the content centre.
    engine::GroupPtr build_block(const std::string& table, const sheet_list& sheets, double y);

    std::string lang_ = "en";
    std::optional<std::string> fromlevel_;
    int index_ = 1;
    sheet_list sheets_;  // for the plate and the buttons
    std::map<std::string, sheet_list> sheets_by_lang_;
    engine::GroupPtr content_group_;
    engine::GroupPtr pictures_, title_, text_;
};

}  // namespace zef
