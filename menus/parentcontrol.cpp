/*
 * Shows a modal arithmetic question and reports through two callbacks whether it was answered.
 * init() picks the task and builds the display from back to front, since the captions, the task
 * row and the keypad take their heights from what stands above them. Key presses go to press(),
 * and the ways out meet in close(), which acts on the first call only. The state they share is one
 * gate record: the button callbacks hold it weakly, while the back-key handler owns it.
 */
#include "menus/parentcontrol.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/globdata.h"
#include "frame/imghelper.h"
#include "frame/main.h"

namespace zef {

namespace {

constexpr double kContentW = engine::Screen::kContentWidth;
constexpr double kContentH = engine::Screen::kContentHeight;
constexpr double kCentreX = kContentW / 2;
constexpr double kCentreY = kContentH / 2;

// One open gate. The buttons' actions and the back key hold it; the gate holds its display group
// only weakly, so removing the group lets everything go.
struct gate {
    parentcontrol::action success, cancel;
    std::function<void()> saved_back;
    std::weak_ptr<engine::Group> group;
    std::weak_ptr<engine::Group> row;
    sheet_list sheets;
    // The task's result, from 1 (1 x 1) to 81 (9 x 9), so at most two keys are needed.
    int answer = 0;
    int keys = 0;
    // The tens after the first key of a two-digit answer, then the whole number.
    int typed = 0;
    // Left edge of the answer box in the row's own coordinates; task_row() sets it and press()
    // places the typed digits from it.
    double box_x = 0.0;
    bool closed = false;
};

using gate_ptr = std::shared_ptr<gate>;

void close(const gate_ptr& g, bool passed) {
    if (g->closed) return;
    // Set before the action runs, so a second close() started from inside the action does nothing.
    g->closed = true;
    // Restored ahead of the action so that a handler the action installs, for instance by opening
    // another gate, is not overwritten afterwards.
    gb().onKeyBack = g->saved_back;
    const auto run = passed ? g->success : g->cancel;
    if (run) run();
    if (auto group = g->group.lock()) group->removeSelf();
}

// A missing picture counts as ending at 0, so the next piece starts from the row's origin instead
// of failing. The sum holds for pictures whose x is their left edge.
double right_edge(const std::shared_ptr<engine::Image>& img) { return img ? img->x + img->width() : 0.0; }

std::string settings_lang() {
    const nlohmann::json* lang = engine::field(gb().GD->settings, "lang");
    return lang && lang->is_string() ? lang->get<std::string>() : std::string("en");
}

// A caption anchored at its top centre; the English one when the sheet lacks the language's.
std::shared_ptr<engine::Image> caption(const gate& g, const std::string& key, std::string& lang, double y,
                                       engine::Group& panel) {
    imghelper& ih = *gb().ih;
    auto img = ih.findInSheets(key + "_" + lang, g.sheets, 0, 0, &panel);
    // lang is the caller's variable: once one caption falls back to English, the captions after it
    // are looked up in English too, so the panel does not mix languages.
    if (!img && lang != "en") {
        lang = "en";
        img = ih.findInSheets(key + "_en", g.sheets, 0, 0, &panel);
    }
    if (!img) return nullptr;
    img->setAnchor(0.5, 0.0);
    img->x = kCentreX;
    img->y = y;
    return img;
}

void draw_digit(gate& g, int d, double x) {
    if (auto row = g.row.lock()) gb().ih->findInSheets("p" + std::to_string(d), g.sheets, x, 0, row.get());
}

// Judges the answer key by key. For 6 x 7 = 42 the first key must be 4 (42 / 10) and makes typed
// 40; the second key 2 makes it 42, which passes, while a 3 makes 43 and cancels. Answers up to 9
// are settled by one key.
void press(const gate_ptr& g, int d) {
    if (g->closed) return;
    ++g->keys;
    if (g->answer > 9) {
        if (g->keys == 1) {
            draw_digit(*g, d, g->box_x + 15);
            g->typed = 10 * d;
            if (d != g->answer / 10) close(g, false);
        } else {
            draw_digit(*g, d, g->box_x + 75);
            g->typed += d;
            close(g, g->typed == g->answer);
        }
    } else {
        draw_digit(*g, d, g->box_x + 15);
        close(g, d == g->answer);
    }
}

// The task row "a sign b = [ ]", its top-left corner at the row's origin.
std::shared_ptr<engine::Group> task_row(gate& g, int a, int b, bool mul, engine::Group& panel) {
    imghelper& ih = *gb().ih;
    auto row = gb().runtime->display().newGroup(&panel);
    row->name = "task";
    // Each piece starts from the right edge of the one before, so digits of different widths keep
    // even gaps.
    auto first = ih.findInSheets("p" + std::to_string(a), g.sheets, 0, 0, row.get());
    auto sign = ih.findInSheets(mul ? "mul" : "plus", g.sheets, right_edge(first) + 10, 10, row.get());
    auto second = ih.findInSheets("p" + std::to_string(b), g.sheets, right_edge(sign) + 10, 0, row.get());
    auto equal = ih.findInSheets("equal", g.sheets, right_edge(second) + 20, 20, row.get());
    g.box_x = right_edge(equal) + 20;
    ih.findInSheets("parental_rect", g.sheets, g.box_x, -20, row.get());
    return row;
}

std::shared_ptr<engine::Group> keypad(const gate_ptr& g, engine::Group& panel) {
    imghelper& ih = *gb().ih;
    auto pad = gb().runtime->display().newGroup(&panel);
    pad->name = "keypad";
    const int digits[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    for (int i = 0; i < 10; ++i) {
        const int d = digits[i];
        // Two rows of five: digit 8 has i = 7, giving x = 90 * 2 = 180 and y = 86. A missing
        // picture leaves its place empty and the other keys unmoved.
        auto key = ih.findInSheets("nb_" + std::to_string(d), g->sheets, 90.0 * (i % 5), i < 5 ? 0.0 : 86.0, pad.get());
        if (!key) continue;
        key->name = "nb_" + std::to_string(d);
        std::weak_ptr<gate> weak = g;
        // An answer such as 11 needs the same key twice, so the multi-click filter is turned off
        // here.
        ih.newButtonFromElement({.btn = key,
                                 .onRelease = [weak, d](const engine::TouchEvent*) {
                                     if (auto open = weak.lock()) press(open, d);
                                 },
                                 .clickScale = 0.8,
                                 .filterMultiClick = false});
    }
    return pad;
}

// Moves a group so that what it draws is centred horizontally on the content centre.
void centre_x(engine::Group& group) {
    // Call this once the group is filled. Content reaching from 0 to 400 has its middle at 200, so
    // the group is set 200 left of the centre.
    const engine::Bounds b = group.localBounds();
    if (!b.empty()) group.x = kCentreX - (b.xMin + b.xMax) / 2;
}

// Scales the panel to the content area (1 on the game's 1136 x 768) and moves it so that what it
// draws is centred on the content centre.
void fit_panel(engine::Group& panel) {
    const double scale = std::min(kContentW / 1136.0, kContentH / 768.0);
    panel.xScale = panel.yScale = scale;
    const engine::Bounds b = panel.localBounds();
    if (b.empty()) return;
    // The bounds are in the panel's unscaled units, so the middle is multiplied by the scale: a
    // middle at 500 under scale 0.5 lies 250 from the panel's origin.
    panel.x = kCentreX - (b.xMin + b.xMax) / 2 * scale;
    panel.y = kCentreY - (b.yMin + b.yMax) / 2 * scale;
}

}  // namespace

std::shared_ptr<engine::Rect> dim_overlay(engine::Group& parent) {
    const auto& screen = gb().runtime->screen();
    auto overlay = gb().runtime->display().newRect(0, 0, screen.actualContentWidth(), screen.actualContentHeight(),
                                                   &parent);
    overlay->name = "dim_overlay";
    // Anchored by its middle, so that an actual screen larger than the content area is covered
    // equally on both sides.
    overlay->setAnchor(0.5, 0.5);
    overlay->x = kCentreX;
    overlay->y = kCentreY;
    overlay->setFillColor(0, 0, 0, 1);
    overlay->setAlpha(0.7);
    overlay->addTouchListener([](engine::TouchEvent&) { return true; });
    overlay->addTapListener([](engine::TapEvent&) { return true; });
    return overlay;
}

namespace parentcontrol {

void init(action success, action cancel) {
    GB& g = gb();
    imghelper& ih = *g.ih;
    auto state = std::make_shared<gate>();
    state->success = std::move(success);
    state->cancel = std::move(cancel);

    // The task.
    engine::Random& random = g.system->random();
    const int a = random.integer(1, 9);
    const int b = random.integer(1, 9);
    const bool mul = random.uniform() > 0.5;
    state->answer = mul ? a * b : a + b;

    // 1.-2. The back key, and the gate's group above the current scene.
    state->saved_back = g.onKeyBack;
    auto group = g.runtime->display().newGroup();
    group->name = group_name;
    state->group = group;
    dim_overlay(*group);
    auto panel = g.runtime->display().newGroup(group.get());
    panel->name = "panel";

    // 3. The sheets and the panel picture.
    state->sheets = ih.collectSheets("res.parental", {{.text = "parental_atlas"}});
    auto bg = ih.newImg({.path = "res/parental/parental_bg.jpg", .w = 843, .h = 558, .group = panel.get()});
    // Derived from the planned picture size, not from bg, so the layout stands even when the
    // picture fails to load.
    const double left = kCentreX - 843.0 / 2, top = kCentreY - 558.0 / 2;
    if (bg) {
        bg->setAnchor(0.5, 0.5);
        bg->x = kCentreX;
        bg->y = kCentreY;
    }

    // 4. The close button, which the back key presses too.
    if (auto back = ih.newImg({.path = "res/parental/button_back.png", .w = 89, .h = 89, .x = left + 20, .y = top + 20,
                               .group = panel.get()})) {
        back->name = "button_back";
        std::weak_ptr<gate> weak = state;
        ih.newButtonFromElement({.btn = back, .onRelease = [weak](const engine::TouchEvent*) {
                                     if (auto open = weak.lock()) close(open, false);
                                 }});
    }
    // This strong reference keeps the gate alive after init() returns; the button callbacks would
    // otherwise find nothing to lock.
    g.onKeyBack = [state] { close(state, false); };

    // 5. The captions.
    std::string lang = settings_lang();
    auto parents = caption(*state, "parents", lang, top + 30, *panel);
    const double parents_y = parents ? parents->y : top + 30;
    auto access = caption(*state, "access", lang, parents_y + 90, *panel);
    const double access_y = access ? access->y : parents_y + 90;

    // 6. The task row, centred.
    auto row = task_row(*state, a, b, mul, *panel);
    // press() draws the typed digits into this row, and skips the drawing if the row is gone.
    state->row = row;
    centre_x(*row);
    row->y = access_y + 100;

    // 7. The keypad, centred.
    auto pad = keypad(state, *panel);
    centre_x(*pad);
    pad->y = row->y + 120;

    // 8. The panel fitted to the content area.
    fit_panel(*panel);
}

}  // namespace parentcontrol

}  // namespace zef
