// music01: the scene around the songs: the meadow, the choir, the flutes, the drift of the clouds,
// the snails that crawl in, the parade and the ways out.
#include "levels/music/music01.h"

#include <algorithm>
#include <cmath>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/congrathelper.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/params.h"
#include "frame/sfx.h"
#include "frame/star_in_bag_helper.h"

namespace zef {

namespace {

using nlohmann::json;

// The same string names the level in the analytics events, in the map's "fromlevel" and in the
// congratulation screen's "current", so a change here reaches all three.
constexpr const char* kId = "music01";
constexpr const char* kSnailExport = "res/common/ulitka.json";
constexpr double kLeadScale = 1.2, kSnailScale = 0.7;
// The lead snail stands at its marker plus (kLeadDx, kLeadDy); a waiting snail stops kStopDx to
// the left of its marker.
constexpr double kLeadDx = 40.0, kLeadDy = 80.0, kStopDx = 15.0;
constexpr double kNoteFrameX = -50.0, kNoteFrameY = -50.0;
constexpr double kParadeBeyond = 150.0;

using engine::number_or;
using engine::text_or_empty;

double visible_width() { return gb().runtime->screen().actualContentWidth(); }

// A layer's speed from its user properties: a number, or a text holding one.
std::optional<double> layer_speed(const json& userprops) {
    // An empty result means the layer does not drift at all, as scrollMoveLayers skips it. A text
    // is read with std::stod, which takes a leading number and ignores what follows it; a text
    // without one, or one out of range, throws and is logged.
    const json* v = engine::field(userprops, "speed");
    if (!v) return std::nullopt;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) {
        try {
            return std::stod(v->get<std::string>());
        } catch (const std::exception&) {
            engine::log_line(std::string("music01: a layer's speed is no number: ") + v->get<std::string>());
        }
    }
    return std::nullopt;
}

// The x is passed apart from the item so that the copies of a drifting layer can reuse the same
// item further to the right.
void place_image(engine::Image& image, const json& item, const std::string& layer_name, double x) {
    image.x = x;
    image.y = number_or(item, "y", 0);
    // A flip is a factor of 1 or -1 on the scale: xScale 0.5 with xFlip -1 gives -0.5, a mirrored
    // picture at half size.
    image.xScale = number_or(item, "xScale", 1) * number_or(item, "xFlip", 1);
    image.yScale = number_or(item, "yScale", 1) * number_or(item, "yFlip", 1);
    image.setAnchor(0.5, 0.5);
    image.rotation = number_or(item, "rotation", 0);
    image.setAlpha(number_or(item, "alpha", 1));
    image.name = text_or_empty(item, "name");
    image.props()["layer_name"] = layer_name;
    const json* up = engine::field(item, "userprops");
    // "uprops" is stored as an object even when the item has none, so a reader can look up a key
    // without testing the type first.
    image.props()["uprops"] = up && up->is_object() ? *up : json::object();
}

constexpr const char* kSkyFile = "res/music/ulit_sky.png";

// The level's sheets (under res.music), the snails' and the interface's.
std::vector<sheet_request> sheet_requests() {
    // Both pictures() and create() take this list, which keeps the pictures decoded ahead the same
    // as the sheets drawn from. The sky is a single picture outside it and is added separately in
    // both places.
    return {{.text = "mus01_atlas1"},
            {.text = "mus01_atlas2"},
            {.text = "mus01_atlas3"},
            {.text = "mus01_atlas4"},
            {.text = "mus01_pseudo_atlas"},
            {.atlas = "res.common.ulitka_atlas"},
            {.atlas = "res.common.interface_atlas"}};
}

}  // namespace

std::vector<std::string> music01::pictures() {
    return gb().ih->sheetPictures("res.music", sheet_requests(), {kSkyFile});
}

// --- The layout ----------------------------------------------------------------------------------

music_layout music01::createLevel(engine::Group& target, const sheet_list& sheets, const json& layers,
                                  const json& /*options*/) {
    // Needs snail_data_ loaded beforehand, since the snails' animations are made from it here. Bad
    // or missing parts of the layout are skipped, so the result may lack a lead, flutes or snails,
    // and create() tests for that.
    music_layout out;
    GB& g = gb();
    auto& display = g.runtime->display();
    if (!layers.is_array()) {
        engine::log_line("music01: the layout's layers are not a list");
        return out;
    }
    for (const json& layer : layers) {
        if (!layer.is_object()) continue;
        const std::string name = text_or_empty(layer, "name");
        const json* up = engine::field(layer, "userprops");
        const json userprops = up && up->is_object() ? *up : json::object();
        music_layer ml;
        ml.group = display.newGroup(&target);
        ml.group->name = name;
        ml.ltype = text_or_empty(userprops, "type");
        ml.loop = ml.ltype == "move";
        ml.lspeed = layer_speed(userprops);
        const json* assets_field = engine::field(layer, "assets");
        const json assets = assets_field && assets_field->is_array() ? *assets_field : json::array();

        // This is a substring test: a layer with "ulit" anywhere in its name is a snail's place,
        // but only the exact name "ulit_main" makes the lead. The other snails go into the waiting
        // list.
        if (name.find("ulit") != std::string::npos) {
            // A snail's place: only its first asset counts, as a marker.
            if (assets.empty() || !assets[0].is_object()) {
                engine::log_line("music01: the snail layer " + name + " has no marker");
            } else {
                const json& marker = assets[0];
                auto snail = std::make_shared<choir_snail>();
                snail->group = display.newGroup(ml.group.get());
                snail->group->name = name == "ulit_main" ? "lead_snail" : "choir_snail";
                auto params = std::make_shared<animation_params>();
                params->group = snail->group.get();
                params->sheet_list = sheets;
                params->loop = true;
                if (name == "ulit_main") {
                    snail->group->xScale = snail->group->yScale = kLeadScale;
                    snail->group->x = number_or(marker, "x", 0) + kLeadDx;
                    snail->group->y = number_or(marker, "y", 0) + kLeadDy;
                    params->animation = snail->name = "l_idle";
                    // Chooses the picture for each attachment of the lead: "note" gets the red
                    // note frame, shifted by the two offsets, "note2" gets an empty group and so
                    // shows nothing, and the rest are found by their own names. The sheets are
                    // captured by value because the callback can be called after this function's
                    // reference has ended.
                    params->create_image_callback = [sheets](const engine::Attachment& a,
                                                             const engine::Slot&) -> engine::DisplayObjectPtr {
                        auto& ih = *gb().ih;
                        if (a.key() == "note") return ih.findInSheets("n_red", sheets, kNoteFrameX, kNoteFrameY);
                        if (a.key() == "note2") return gb().runtime->display().newGroup();
                        return ih.findInSheets(a.name(), sheets);
                    };
                    snail->animation = g.ih->setAnimationFromData(snail_data_, params);
                    out.lead = snail;
                } else {
                    snail->group->xScale = snail->group->yScale = kSnailScale;
                    // A waiting snail starts one marker width left of the screen's offset and
                    // later crawls right to move_to_x. With an offset of 0, a width of 120 and a
                    // marker x of 400 it goes from -120 to 385.
                    snail->group->x = getXOffset() - number_or(marker, "width", 0);
                    snail->group->y = number_or(marker, "y", 0);
                    params->animation = snail->name = "r_move";
                    snail->move_to_x = number_or(marker, "x", 0) - kStopDx;
                    snail->animation = g.ih->setAnimationFromData(snail_data_, params);
                    out.ulites.push_back(snail);
                }
            }
        } else {
            for (const json& item : assets) {
                if (!item.is_object()) continue;
                const std::string frame = layout_frame_name(text_or_empty(item, "asset"));
                auto image = g.ih->findInSheets(frame, sheets, 0, 0, ml.group.get());
                if (!image) continue;
                place_image(*image, item, name, number_or(item, "x", 0));
                // onFluteTouch reads min_x, max_x, min_y and max_y from the image's props, so the
                // image has to be placed, scaled and anchored before this call.
                g.ih->fill_min_max(*image);
                if (name == "flutebutton") {
                    image->isVisible = false;
                    // The order of the assets numbers the flutes: the first image found is flute
                    // 1. Reordering the layer's assets therefore changes which note each flute
                    // plays.
                    out.flutes.push_back(image);
                } else if (name == "notes") {
                    image->isVisible = false;
                }
                ml.min_x = std::min(ml.min_x, image->x);
                // The anchor is the middle, so half the width is added to reach the right edge: x
                // 500 with a width of 200 gives 600. As max_x starts at 0, a layer lying wholly
                // left of 0 keeps 0 and gets no copies below.
                ml.max_x = std::max(ml.max_x, image->x + image->contentWidth() / 2);
            }
            if (ml.loop && ml.max_x > 0) {
                // Copies to the right, so the drifting pattern has no seam.
                const int copies = static_cast<int>(std::ceil(visible_width() / ml.max_x));
                for (int i = 1; i <= copies; ++i) {
                    for (const json& item : assets) {
                        if (!item.is_object()) continue;
                        const std::string frame = layout_frame_name(text_or_empty(item, "asset"));
                        auto image = g.ih->findInSheets(frame, sheets, 0, 0, ml.group.get());
                        if (!image) continue;
                        // The copies leave max_x alone: it must stay the length of one pattern,
                        // because scrollMoveLayers wraps by it.
                        place_image(*image, item, name, number_or(item, "x", 0) + i * ml.max_x);
                    }
                }
            }
        }
        ml.group->props()["min_x"] = ml.min_x;
        ml.group->props()["max_x"] = ml.max_x;
        // A repeated layer name replaces the earlier entry in layers, while z_order lists the name
        // again.
        out.layers[name] = ml;
        out.z_order.push_back(name);
    }
    // joinSnail takes snails from the back of this list, so the shuffle decides the order in which
    // they join.
    quickshuffle(out.ulites, g.system->random());
    return out;
}

// --- The scene -----------------------------------------------------------------------------------

void music01::create(engine::SceneEvent& event) {
    GB& g = gb();
    auto& ih = *g.ih;
    auto& display = g.runtime->display();
    g.prevscreen = "map";
    g.onKeyBack = nullptr;
    g.analytics.logEvent(kId);
    g.sfx->play(g.sfx->ulitki_theme, {1, -1});
    g.sfx->loadSounds({{"button_red_click", "res/sounds/button_red_click"}});

    level_group_ = display.newGroup(&event.view);
    level_group_->name = "level";
    layout_group_ = display.newGroup(level_group_.get());
    layout_group_->name = "layout";
    notes_group_ = display.newGroup(&event.view);
    notes_group_->name = "notes_group";
    hud_ = display.newGroup(&event.view);
    hud_->name = "hud";
    stars_ = g.star_in_bag_helper->init(hud_);

    const auto leveldata = atlas_add("res.music.mus01_leveldata");
    sheets_ = ih.collectSheets("res.music", sheet_requests());
    // The sky belongs to no atlas, so it gets a hand-made entry under the frame name "ulit_sky".
    // It must be in the list before createLevel looks frames up.
    sheets_.push_back(sheet_entry::from_images({{"images", {{"ulit_sky", {kSkyFile, 10, 747}}}}}));

    songs_ = play_list();
    // Only the scene's own copy is shuffled; play_list() keeps its order.
    quickshuffle(songs_, g.system->random());

    snail_data_ = ih.getAnimationData(kSnailExport);
    if (snail_data_.state_json) {
        for (const char* side : {"l_", "r_"}) {
            // A mix holds for one direction only, so each pair is set both ways: 0.4 s between
            // walking or singing and idling, 0.2 s between idling and dancing. On the left side
            // the first of these is "l_song", on the right "r_move".
            const std::string s = side;
            const std::string walk = s == "l_" ? "l_song" : "r_move";
            snail_data_.state_json->setMix(walk, s + "idle", 0.4f);
            snail_data_.state_json->setMix(s + "idle", walk, 0.4f);
            snail_data_.state_json->setMix(s + "idle", s + "dance", 0.2f);
            snail_data_.state_json->setMix(s + "dance", s + "idle", 0.2f);
        }
    }
    const json* layers = leveldata ? engine::field(*leveldata, "ulit1") : nullptr;
    if (!layers) engine::log_line("music01: the layout has no ulit1");
    // Without "ulit1" an empty list goes in, so the scene still opens, with its back button but no
    // game.
    layout_ = createLevel(*layout_group_, sheets_, layers ? *layers : json::array(), json::object());

    // Only a wrong number of waiting snails turns this off. The other gaps are logged and the
    // scene goes on, as the code using the lead, the tree and the flutes copes with their absence.
    bool playable = true;
    for (const char* needed : {"ulit_main", "tree"}) {
        if (!layout_.layers.count(needed)) engine::log_line(std::string("music01: the layout has no ") + needed);
    }
    if (!layout_.lead) engine::log_line("music01: the layout has no lead snail");
    if (layout_.flutes.empty()) engine::log_line("music01: the layout has no flutes");
    int phrases = 0;
    for (const auto& song : play_list()) {
        // Entries of 0 or less are not phrases: a song with {4, 0, 3} adds 2. A song of the play
        // list that the table lacks makes at() throw.
        for (int n : phrase_table().at(song)) phrases += n > 0 ? 1 : 0;
    }
    // Each phrase played back brings in one snail, and the parade starts when none is left
    // waiting. With more snails than phrases the last would never join; with none, joinSnail would
    // return at once and no arrival would start the parade.
    if (layout_.ulites.empty() || static_cast<int>(layout_.ulites.size()) > phrases) {
        engine::log_line("music01: the layout holds " + std::to_string(layout_.ulites.size()) +
                         " waiting snails; the songs have room for 1 to " + std::to_string(phrases));
        playable = false;
    }

    load_song_data();
    if (playable) {
        // The first phrase waits two seconds, and the song data must be loaded by the time the
        // timer runs.
        timer_add(kFirstPhraseMs, [this] { phrase_ = startPhrase(1, nullptr); });
    }

    level_group_->addTouchListener([this](engine::TouchEvent& e) {
        onFluteTouch(e);
        return false;
    });
    if (layout_.layers.count("ulit_main")) {
        auto& lead_layer = layout_.layers["ulit_main"].group;
        lead_layer_ = lead_layer.get();
        // The listener's id is kept so that startParade can take the tap away.
        lead_tap_ = lead_layer->addTapListener([this](engine::TapEvent&) {
            onLeadTap();
            return true;
        });
    }
    enterframe_add([this](const engine::FrameEvent&) { scrollMoveLayers(); });

    if (auto back = ih.findInSheets("button_back", sheets_, getXOffset() + 10, getYOffset() + 10, hud_.get())) {
        back->name = "button_back";
        ih.newButtonFromElement({.btn = back, .onRelease = [this](const engine::TouchEvent*) { onBack(); }});
    }
}

void music01::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void music01::hide(engine::SceneEvent& event) {
    if (event.phase != engine::ScenePhase::Will) return;
    gb().onKeyBack = nullptr;
    clean_scene();
}

void music01::onBack() {
    // ending_ is also set once the last snail's phrase has been played back, so from then on the
    // back button does nothing and cannot cut across the level's own ending.
    if (ending_) return;
    GB& g = gb();
    g.sfx->newQueue({queue_item("button_red_click")});
    // Stops a song still sounding, so that it does not run on into the map.
    if (song_queue_) song_queue_->stopQueue();
    g.analytics.logEvent(std::string(kId) + "_exit");
    ending_ = true;  // one way out
    go_to_scene("map", {{"fromlevel", kId}});
}

void music01::play_snail(choir_snail& snail, const std::string& name) {
    // The animation loops on track 0. The name is recorded even when the snail has no animation
    // state.
    if (snail.animation.state) snail.animation.state->setAnimation(0, name, true);
    snail.name = name;
}

void music01::play_lead(const std::string& name) {
    if (layout_.lead) play_snail(*layout_.lead, name);
}

// --- Flutes --------------------------------------------------------------------------------------

void music01::onFluteTouch(const engine::TouchEvent& event) {
    const bool lifted = event.phase == engine::TouchPhase::Ended || event.phase == engine::TouchPhase::Cancelled;
    bool found = false;
    for (size_t n = 0; n < layout_.flutes.size(); ++n) {
        auto& flute = *layout_.flutes[n];
        // Each event first hides all the flutes, then shows at most the one under the finger, so a
        // flute is lit only while it is touched. That is why the loop runs on after a hit.
        flute.isVisible = false;
        if (lifted) {
            last_flute_ = 0;
            continue;
        }
        if (found || !flute.parent()) continue;
        // The bounds are kept in the coordinates of the flute's parent, so the touch is brought
        // into them first. The edges count as inside, and where two flutes overlap the earlier one
        // wins.
        const auto local = flute.parent()->contentToLocal(event.x, event.y);
        const json& p = flute.props();
        if (local.x < p.value("min_x", 0.0) || local.x > p.value("max_x", 0.0) || local.y < p.value("min_y", 0.0) ||
            local.y > p.value("max_y", 0.0))
            continue;
        flute.isVisible = true;
        found = true;
        const int i = static_cast<int>(n) + 1;
        // A note sounds on the first touch and when the finger slides onto another flute, not on
        // each move. Pressing 2, moving within it and sliding to 3 plays 2 and then 3. Sliding off
        // all flutes keeps last_flute_, so coming back to 3 without lifting stays silent.
        if (event.phase == engine::TouchPhase::Began || i != last_flute_) {
            last_flute_ = i;
            playFlute(i);
        }
    }
}

// --- The choir -----------------------------------------------------------------------------------

void music01::joinSnail() {
    if (layout_.ulites.empty()) return;
    auto snail = layout_.ulites.back();
    // The snail leaves the waiting list when it sets out, not when it arrives, so a second call
    // during the crawl sends the next one.
    layout_.ulites.pop_back();
    layout_.right_ulites.push_back(snail);
    // The handler has to remove itself, but its id is known only after enterframe_add returns. The
    // shared int lets the lambda read the id later.
    auto id = std::make_shared<int>(0);
    *id = enterframe_add([this, snail, id](const engine::FrameEvent&) {
        // A step that would pass the stop is replaced by a jump onto it. From -120 to 385 the
        // snail makes 252 steps of 2 to reach 384, and the next frame puts it at 385 exactly.
        if (snail->group->x + kCrawlStep <= snail->move_to_x) {
            snail->group->x += kCrawlStep;
            return;
        }
        snail->group->x = snail->move_to_x;
        // A snail arriving during the parade keeps its walk; otherwise it falls in with what the
        // choir is doing, dancing or idling.
        if (!parade_) play_snail(*snail, dancing_ ? "r_dance" : "r_idle");
        enterframe_remove(*id);
        // An arrival with nobody left waiting starts the parade. If two snails are crawling, the
        // first to arrive starts it, and the guard in startParade makes the second call harmless.
        if (layout_.ulites.empty()) startParade();
    });
}

void music01::startParade() {
    if (parade_) return;
    parade_ = true;
    // The lead can no longer be tapped once the parade is on.
    if (lead_layer_ && lead_tap_) lead_layer_->removeListener(lead_tap_);
    lead_tap_ = 0;
    for (auto& snail : layout_.right_ulites) play_snail(*snail, "r_move");
    auto id = std::make_shared<int>(0);
    *id = enterframe_add([this, id](const engine::FrameEvent&) {
        const double beyond = visible_width() + kParadeBeyond;
        bool all_past = true, all_gone = true;
        for (auto& snail : layout_.right_ulites) {
            auto& x = snail->group->x;
            // Tested before the snail moves, so the tree follows from the frame in which all the
            // snails are found beyond kPastX.
            if (x <= kPastX) all_past = false;
            // A snail halts where its next step would take it beyond the limit. With a screen of
            // 1280 the limit is 1430. When none has moved in a frame the handler removes itself,
            // which also stops the tree.
            if (x + kCrawlStep > beyond) continue;
            all_gone = false;
            x += kCrawlStep;
        }
        if (all_past && layout_.layers.count("tree")) layout_.layers["tree"].group->x += kCrawlStep;
        if (all_gone) enterframe_remove(*id);
    });
}

void music01::scrollMoveLayers() {
    for (auto& [name, layer] : layout_.layers) {
        if (layer.ltype != "move" || !layer.lspeed) continue;
        // d is how far the layer has drifted to the left, so it is the negative of x. The layer
        // moves half its speed per frame: a speed of 1 gives 0.5.
        double d = -layer.group->x + *layer.lspeed * 0.5;
        // Taking off one pattern length, rather than going back to 0, keeps the remainder and
        // hides the jump: with a max_x of 600, 600.5 becomes 0.5, where the next copy looks just
        // the same.
        if (d > layer.max_x) d -= layer.max_x;
        layer.group->x = -d;
    }
}

void music01::endLevel() {
    GB& g = gb();
    // The stars and the joined snails are counted before clean_scene takes the scene down. The
    // total is the number of snails that joined, since each phrase played back brings one star and
    // one snail.
    const int collected = stars_ ? stars_->stars_collected : 0;
    const int total = static_cast<int>(layout_.right_ulites.size());
    clean_scene();
    g.congrathelper->init({.next = "map", .current = kId, .collected = collected, .total = total});
}

}  // namespace zef
