// The map's settings panel: the language cycle, the sound and music switches and the way back to
// the title. The language is saved at the panel's back (and at the map's hide), not at each press.
#include <algorithm>
#include <array>
#include <string_view>

#include "engine/app/runtime.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "menus/map.h"

namespace zef {

namespace {

// Positions here are in content units and are corrected by getXOffset and getYOffset to reach the
// visible edges. kW is also the slide distance: the panel rests at x = -kW while the title shows.
constexpr double kW = engine::Screen::kContentWidth;
constexpr double kH = engine::Screen::kContentHeight;

// The order of the presses on the language button. Each code also completes the frame names
// "lang_", "choose_" and "music_", so a code added here needs those three pictures; a caption
// whose frame is not found is left out.
constexpr std::array<std::string_view, 10> kLanguageCycle = {"en", "ru", "es", "pt", "fr",
                                                             "it", "de", "ja", "ko", "zh"};

// Only a stored false counts as off: a missing key or a value that is not a boolean reads as on,
// so a fresh profile starts with sound and music.
bool setting_on(const char* key) {
    const auto& settings = gb().GD->settings;
    auto it = settings.find(key);
    return it == settings.end() || !it->is_boolean() || it->get<bool>();
}

}  // namespace

// "en" gives "ru", and "zh", the last one, wraps to "en", as does a code outside the cycle. The
// test for end() must come first, because stepping past end() is undefined.
std::string next_language(const std::string& code) {
    auto it = std::find(kLanguageCycle.begin(), kLanguageCycle.end(), code);
    if (it == kLanguageCycle.end() || std::next(it) == kLanguageCycle.end()) return "en";
    return std::string(*std::next(it));
}

// Throws the old panel away and draws it anew inside settings_group_. The slide moves that outer
// group, so a rebuild after a language change leaves the panel where it is on the screen.
void map::build_settings_panel() {
    GB& g = gb();
    auto& ih = *g.ih;
    if (settings_panel_) settings_panel_->removeSelf();
    settings_panel_ = g.runtime->display().newGroup(settings_group_.get());
    settings_panel_->name = "settings_panel";
    engine::Group* panel = settings_panel_.get();

    const std::string lang = g.GD->settings.value("lang", "en");
    const double left = getXOffset(), right = kW - getXOffset(), top = getYOffset();
    const double row_y = kH / 2 + 50;

    auto centred = [&](const std::string& frame, double x, double y) {
        auto picture = ih.findInSheets(frame, sheets_, 0, 0, panel);
        if (!picture) return picture;
        picture->setAnchor(0.5, 0.5);
        picture->x = x;
        picture->y = y;
        picture->name = frame;
        return picture;
    };
    // A caption under or above a button, by the caption's own height.
    auto caption = [&](const std::string& frame, const engine::DisplayObjectPtr& button, bool under) {
        if (!button) return;
        auto picture = centred(frame, button->x, button->y);
        if (!picture) return;
        // Measured between centres, which leaves a gap of half the caption's height. With a button
        // 100 high and a caption 30 high, d is 80, and the edges are 80 - 50 - 15 = 15 apart.
        const double d = button->height() / 2 + picture->height();
        picture->y = under ? button->y + d : button->y - d;
    };
    // A frame that is not found gives a pair of nulls, which caption and show_switches both
    // accept.
    auto button = [&](const std::string& frame, double x, double y, void (map::*action)(), bool guard) {
        auto picture = centred(frame, x, y);
        if (!picture) return std::pair<std::shared_ptr<engine::Image>, std::shared_ptr<button_element>>{};
        auto element = ih.newButtonFromElement(
            {.btn = picture, .onRelease = [this, action](const engine::TouchEvent*) { (this->*action)(); },
             .filterMultiClick = guard});
        return std::pair{picture, element};
    };

    centred("settings_logo_en", kW / 2, top + 130);

    auto [lang_button, lang_element] = button("button_lang", left + 200, row_y, &map::on_language, false);
    caption("lang_" + lang, lang_button, true);
    caption("choose_" + lang, lang_button, false);

    const double sound_x = right - 200;
    // The on and off images share one place and one action; show_switches leaves one of them
    // visible.
    auto [fx_on, fx_on_element] = button("button_fx_on", sound_x, row_y, &map::on_sound_switch, false);
    auto [fx_off, fx_off_element] = button("button_fx_off", sound_x, row_y, &map::on_sound_switch, false);
    sound_on_ = fx_on_element;
    sound_off_ = fx_off_element;
    // The caption hangs on whichever image was found. Sound has two caption frames, Russian and
    // the rest, unlike music, which has one per language.
    caption(lang == "ru" ? "fx_ru" : "fx_fx", fx_on ? fx_on : fx_off, true);

    const double music_x = sound_x - 270;
    auto [music_on, music_on_element] = button("button_music_on", music_x, row_y, &map::on_music_switch, false);
    auto [music_off, music_off_element] = button("button_music_off", music_x, row_y, &map::on_music_switch, false);
    music_on_ = music_on_element;
    music_off_ = music_off_element;
    caption("music_" + lang, music_on ? music_on : music_off, true);
    // Has to follow the four element assignments above, since it reaches the images through them.
    show_switches();

    if (auto back = centred("button_back", 0, 0)) {
        // The mirrored picture points right, towards the title, which waits on that side while the
        // panel is open.
        back->xScale = -1;
        back->x = right - 20 - back->width() / 2;
        back->y = top + 20 + back->height() / 2;
        // Replaces the name that centred gave, the frame's own.
        back->name = "settings_back";
        ih.newButtonFromElement({.btn = back, .onRelease = [this](const engine::TouchEvent*) { on_settings_back(); }});
    }
}

// Each switch shows the image of its setting.
void map::show_switches() {
    auto show = [](const std::shared_ptr<button_element>& element, bool visible) {
        if (!element) return;
        // The element holds its picture weakly, so a picture that is already gone is passed over.
        if (auto object = element->btn.lock()) object->isVisible = visible;
    };
    const bool sound = setting_on("soundOn"), music = setting_on("musicOn");
    show(sound_on_, sound);
    show(sound_off_, !sound);
    show(music_on_, music);
    show(music_off_, !music);
}

void map::on_language() {
    GB& g = gb();
    queue_sound("button_green_click");
    auto& lang = g.GD->settings["lang"];
    // Stored before the rebuild, because the panel and the logo's skin both read the language from
    // the settings.
    lang = next_language(lang.is_string() ? lang.get<std::string>() : "");
    build_settings_panel();
    build_plates();
    set_logo_skin();
}

void map::on_sound_switch() {
    // The click comes first: heard when sound goes off, silent when it comes on.
    queue_sound("button_green_click");
    auto& settings = gb().GD->settings;
    // With nothing stored the switch reads as on, so the first press stores false.
    settings["soundOn"] = !setting_on("soundOn");
    show_switches();
}

void map::on_music_switch() {
    queue_sound("button_green_click");
    auto& settings = gb().GD->settings;
    auto& s = *gb().sfx;
    // Worked out once, before the write: setting_on reads the same key and would give the opposite
    // answer afterwards.
    const bool on = !setting_on("musicOn");
    settings["musicOn"] = on;
    if (on) {
        s.play(s.map_theme, {1, -1});
    } else {
        s.stop(1);
    }
    show_switches();
}

// Undoes the slide of on_settings: the title returns from kW to 0 while the panel goes from 0 to
// -kW.
void map::on_settings_back() {
    GB& g = gb();
    queue_sound("button_red_click");
    auto& transitions = g.runtime->transitions();
    engine::TransitionParams title;
    title.time = kSlideMs;
    title.transition = engine::easing::inOutCubic;
    title.x = 0.0;
    transitions.to(title_group_, title);
    // Copied from the title's parameters so that both groups keep the same time and easing and
    // move as one strip.
    engine::TransitionParams panel = title;
    panel.x = -kW;
    transitions.to(settings_group_, panel);
    g.GD->save();
    // Drops the handler that on_settings installed, so the back key no longer leads here once the
    // panel is leaving.
    g.onKeyBack = nullptr;
}

}  // namespace zef
