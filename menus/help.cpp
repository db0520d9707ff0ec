/*
 * Shows one help page at a time and replaces its content in place as the player pages. create
 * builds the fixed parts once and calls build_page; go_previous and go_next move index_ and call
 * it again. index_ is a position in the settings' levels, and page_number turns it into the number
 * used in the names of the page's pictures and tables. Title and text follow the language chosen
 * for each page, while the plate, buttons and pictures keep using sheets_, chosen on entry. lang_
 * and index_ must therefore be set before the first build_page.
 */
#include "menus/help.h"

#include "engine/app/screen.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/sfx.h"

namespace zef {

using nlohmann::json;

namespace {

constexpr double kCentreX = engine::Screen::kContentWidth / 2.0;
constexpr double kCentreY = engine::Screen::kContentHeight / 2.0;

// Settings of another JSON type count as an empty list, for which both paging functions answer 1.
int level_count(const json& levels) { return levels.is_array() ? static_cast<int>(levels.size()) : 0; }

bool skips_help(const json& levels, int i) {
    // Positions count from 1. One outside the list is not skipped, and neither is an entry whose
    // flag is missing or not a boolean.
    if (i < 1 || i > level_count(levels)) return false;
    const json* skip = engine::field(levels[static_cast<size_t>(i - 1)], "skip_help");
    return skip && skip->is_boolean() && skip->get<bool>();
}

const json& levels_of_settings() {
    // The function returns a reference, so the empty fallback has to outlive the call.
    static const json none = json::array();
    const json* levels = engine::field(gb().GD->settings, "levels");
    return levels && levels->is_array() ? *levels : none;
}

// The group's x that centres its drawn content on the content centre, the group being at x = 0.
void centre_horizontally(engine::Group& group) {
    group.x = 0.0;
    const engine::Bounds b = group.localBounds();
    // Example with kCentreX at 500: content from -104 to 520 is 624 wide, so x becomes 500 - 312 +
    // 104 = 292 and the content spans 188 to 812, with its middle at 500. An empty group is simply
    // put on the centre.
    group.x = b.empty() ? kCentreX : kCentreX - b.width() / 2.0 - b.xMin;
}

// Accepts any JSON number, fractions included. An absent or non-numeric value gives nullopt, which
// build_block takes as a reason to leave the piece out.
std::optional<double> whole_number(const json& record, const char* key) {
    const json* v = engine::field(record, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

}  // namespace

int help_previous_index(const json& levels, int i) {
    const int n = level_count(levels);
    if (n == 0) return 1;
    const auto down = [n](int k) { return k - 1 < 1 ? n : k - 1; };
    i = down(i);
    // With five entries of which 2 and 3 are skipped, going back from 4 passes 3 and 2 and stops
    // at 1. The first move above plus at most n - 1 here make one full round, so the loop ends
    // even when all entries are skipped.
    for (int steps = 1; steps < n && skips_help(levels, i); ++steps) i = down(i);
    return i;
}

int help_next_index(const json& levels, int i) {
    const int n = level_count(levels);
    if (n == 0) return 1;
    // The mirror of the step down: with four entries, 4 leads to 1, and with 2 and 3 skipped, 1
    // leads to 4.
    const auto up = [n](int k) { return k + 1 > n ? 1 : k + 1; };
    i = up(i);
    for (int steps = 1; steps < n && skips_help(levels, i); ++steps) i = up(i);
    return i;
}

void help::create(engine::SceneEvent& event) {
    GB& g = gb();
    // The back key leads to the map, to the plate's level when there was one.
    g.prevscreen = {{"name", "map"}, {"params", json::object()}};
    g.onKeyBack = nullptr;
    if (const json* from = engine::field(event.params, "fromlevel"); from && !from->is_null()) {
        // A value that is not a string is kept as its JSON text, so the number 3 becomes "3". A
        // null counts as no level at all.
        fromlevel_ = from->is_string() ? from->get<std::string>() : from->dump();
    }
    if (fromlevel_) {
        g.analytics.logEvent("help", {{"fromlevel", *fromlevel_}});
        g.prevscreen["params"] = {{"fromlevel", *fromlevel_}};
    } else {
        g.analytics.logEvent("help");
    }
    // The help music, and the buttons' sounds.
    g.sfx->play(g.sfx->help_theme, {1, -1});
    g.sfx->loadSounds({{"button_green_click", "res/sounds/button_green_click"},
                       {"button_red_click", "res/sounds/button_red_click"}});

    const json* lang = engine::field(g.GD->settings, "lang");
    // Has to come before the sheets are chosen, since their names contain the language. Without a
    // usable setting, lang_ keeps its default "en".
    if (lang && lang->is_string()) lang_ = lang->get<std::string>();

    // Background, plate, page content and back button, bottom to top.
    auto& display = g.runtime->display();
    auto background = display.newGroup(&event.view);
    auto plate_group = display.newGroup(&event.view);
    // Kept as a member because build_page removes and refills its children on every page change.
    content_group_ = display.newGroup(&event.view);
    auto back_group = display.newGroup(&event.view);

    // The sky over the whole content area.
    g.ih->newImg({.path = "res/main/main_sky_2.png",
                  .w = engine::Screen::kContentWidth,
                  .h = engine::Screen::kContentHeight,
                  .group = background.get()});

    // The player's language's sheet, or the English one when it has none.
    sheets_ = sheets_in(has_module("res.help.help_" + lang_ + "_atlas") ? lang_ : "en");

    // The plate on the content centre.
    engine::Bounds plate{kCentreX, kCentreY, kCentreX, kCentreY};
    if (auto img = g.ih->findInSheets("quest_plate", sheets_, kCentreX, kCentreY, plate_group.get())) {
        img->setAnchor(0.5, 0.5);
        plate = img->contentBounds();
    }

    // The first page: the level's, or the first.
    index_ = fromlevel_ ? g.GD->levelIndex(*fromlevel_) : 1;
    build_page();

    // The page buttons answer every press.
    const auto page_button = [&](double x, double y, double x_scale, void (help::*step)()) {
        auto img = g.ih->findInSheets("button_play_green_small", sheets_, x, y, plate_group.get());
        if (!img) return;
        img->setAnchor(0.5, 0.5);
        img->xScale = x_scale;
        g.ih->newButtonFromElement({.btn = img,
                                    .onRelease = [this, step](const engine::TouchEvent*) { (this->*step)(); },
                                    .clickScale = 0.8,
                                    .filterMultiClick = false});
    };
    page_button(plate.xMin + 50, plate.yMax - 50, -1.0, &help::go_previous);
    page_button(plate.xMax - 50, plate.yMax - 50, 1.0, &help::go_next);

    // Back to the map.
    if (auto img = g.ih->findInSheets("button_back", sheets_, getXOffset() + 10, getYOffset() + 10, back_group.get())) {
        img->name = "back_button";
        // Built now and copied into the handler, which then needs nothing from the scene object
        // when pressed.
        const json params = fromlevel_ ? json{{"fromlevel", *fromlevel_}} : json::object();
        g.ih->newButtonFromElement({.btn = img, .onRelease = [params](const engine::TouchEvent*) {
                                        gb().sfx->newQueue({{"button_red_click"}});
                                        gb().analytics.logEvent("help_exit");
                                        go_to_scene("map", params);
                                    }});
    }
}

void help::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void help::hide(engine::SceneEvent& event) {
    // hide is called with a phase, and saving and cleaning belong to the Will phase alone.
    if (event.phase != engine::ScenePhase::Will) return;
    gb().GD->save();
    clean_scene();
}

void help::go_previous() {
    gb().sfx->newQueue({{"button_green_click"}});
    // Works from the current settings and changes index_ before build_page, which reads it to find
    // the page.
    index_ = help_previous_index(levels_of_settings(), index_);
    build_page();
}

void help::go_next() {
    gb().sfx->newQueue({{"button_green_click"}});
    index_ = help_next_index(levels_of_settings(), index_);
    build_page();
}

int help::page_number() const {
    const json& levels = levels_of_settings();
    if (index_ >= 1 && index_ <= level_count(levels)) {
        const json* page = engine::field(levels[static_cast<size_t>(index_ - 1)], "help");
        // The page number is the entry's own and need not equal its position: entry 5 with help 2
        // shows page 2.
        if (page && page->is_number_integer()) return page->get<int>();
    }
    engine::log_line("help: level " + std::to_string(index_) + " names no help page; showing page 1");
    return 1;
}

bool help::has_module(const std::string& name) {
    // Looks for the module's file without loading it, so a missing language can be detected before
    // atlas_add is called.
    return gb().files->exists(engine::DataModules::file_of(name));
}

const sheet_list& help::sheets_in(const std::string& lang) {
    // The lookup creates an empty entry on first use, and a list that stays empty is collected
    // again next time. References into a std::map survive later insertions, so build_page can
    // safely hold the result.
    auto& sheets = sheets_by_lang_[lang];
    if (sheets.empty()) {
        // Pieces of the language first, then the buttons, then the pictures and the plate.
        sheets = gb().ih->collectSheets("res.help", {{.text = "help_" + lang + "_atlas"},
                                                     {.atlas = "res.common.interface_atlas"},
                                                     {.text = "help_atlas1"}});
    }
    return sheets;
}

std::string help::page_language(int n) const {
    const std::string page = std::to_string(n);
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"res.help.title_" + page + "_", ""}, {"res.help.quest_" + page + "_", ""}, {"res.help.help_", "_atlas"}};
    bool whole = true;
    for (const auto& [before, after] : parts) {
        // The loop goes on after a miss so that each missing module is logged. If French has the
        // title of page 2 but not its text, the answer is "en" for both.
        if (has_module(before + lang_ + after)) continue;
        whole = false;
        const std::string english = before + "en" + after;
        if (lang_ != "en" && has_module(english)) {
            engine::log_line("help: no " + before + lang_ + after + "; using " + english);
        } else {
            engine::log_line("help: no " + before + lang_ + after);
        }
    }
    return whole ? lang_ : "en";
}

void help::build_page() {
    GB& g = gb();
    for (auto* block : {&pictures_, &title_, &text_}) {
        // The handles are null before the first page. Later, removeSelf takes the old block off
        // the display and reset drops this scene's hold on it; without this the pages would pile
        // up on each other.
        if (*block) (*block)->removeSelf();
        block->reset();
    }
    const int n = page_number();
    const std::string page = std::to_string(n);

    // The three pictures side by side, above the middle.
    pictures_ = g.runtime->display().newGroup(content_group_.get());
    pictures_->name = "help_pictures";
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "quest_" + page + "_p" + std::to_string(k);
        // The picture centres lie at 0, 208 and 416. A missing picture is left out, and centring
        // afterwards works on what was really drawn.
        auto img = g.ih->findInSheets(name, sheets_, 208.0 * (k - 1), 0.0, pictures_.get());
        if (img) img->setAnchor(0.5, 0.5);
    }
    centre_horizontally(*pictures_);
    pictures_->y = kCentreY - 120;

    // The title near the top, the text below the middle, both in one language: a page that lacks
    // its title, text or sheet in the player's language is shown wholly in English, so no English
    // place ever gets another language's piece of the same name.
    const std::string lang = page_language(n);
    const sheet_list& sheets = sheets_in(lang);
    title_ = build_block("res.help.title_" + page + "_" + lang, sheets, 70);
    title_->name = "help_title";
    text_ = build_block("res.help.quest_" + page + "_" + lang, sheets, kCentreY + 10);
    text_->name = "help_text";
}

engine::GroupPtr help::build_block(const std::string& table, const sheet_list& sheets, double y) {
    GB& g = gb();
    auto block = g.runtime->display().newGroup(content_group_.get());
    // An absent table gives a null layout and so an empty block. The group is returned in any
    // case, which is why build_page can name it without a check.
    const auto layout = has_module(table) ? atlas_add(table) : nullptr;
    if (layout && layout->is_object()) {
        for (const auto& [name, place] : layout->items()) {
            const auto x = whole_number(place, "x");
            const auto top = whole_number(place, "y");
            if (!x || !top) {
                engine::log_line("help: " + table + ": piece " + name + " has no x and y");
                // One bad entry costs just that piece; the rest of the block is still placed.
                continue;
            }
            g.ih->findInSheets(name, sheets, *x, *top, block.get());
        }
    } else if (layout) {
        engine::log_line("help: " + table + " is not a record of pieces");
    }
    // Centred after the loop, because the bounds depend on the pieces that were placed.
    centre_horizontally(*block);
    block->y = y;
    return block;
}

}  // namespace zef
