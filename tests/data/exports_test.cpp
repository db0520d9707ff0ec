// The skeletal-animation exports of the built resource folder, read with the engine's reader: the
// animations, events, attachments and skins that the game's code names, the pictures they draw
// from the sheets the game draws them from, and the sheets of the star counter and the
// level-complete panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_data.h"

namespace {

using nlohmann::json;

// Loads exported skeletons both as raw JSON and through the engine's reader, then checks one
// against the other and against the sheet descriptors. The raw JSON supplies the names to walk,
// while the engine's data answers whether each name can be found and what picture it gives. Three
// tests run over the table built by export_cases, and the others open single exports or sheets for
// closer rules on events, skins, geometry and sizes. The helpers record failures and return empty
// values instead of stopping, so a test must check the loaded data before it dereferences it.
// Paths are relative to the resource folder, and sheets are named by dotted module names that
// module_file turns into paths.
const std::string res_dir = ZEF_TEST_RES_DIR "/";

// These codes are pasted into frame names of the form congrat_<lang>_<number>, so a code added
// here demands three more word frames in congrat_atlas1.
const std::vector<std::string> langs = {"de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh"};

// A missing or malformed file is recorded as a failure and yields a null value. Since contains()
// is false on null, callers that test with it before indexing can carry on.
json read_json_file(const std::string& path) {
    std::ifstream in(res_dir + path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << path << " is missing";
        return json();
    }
    std::stringstream text;
    text << in.rdbuf();
    // The false argument turns exceptions off: bad text comes back as a discarded value, which the
    // next check turns into a failure that names the file.
    json value = json::parse(text.str(), nullptr, false);
    if (value.is_discarded()) {
        ADD_FAILURE() << path << " is not valid JSON";
        return json();
    }
    return value;
}

// "res.main.logo_atlas1" -> "res/main/logo_atlas1.json"
std::string module_file(std::string module) {
    std::replace(module.begin(), module.end(), '.', '/');
    return module + ".json";
}

// The frame names of a sheet descriptor or an image list.
std::set<std::string> module_frames(const std::string& module) {
    json data = read_json_file(module_file(module));
    std::set<std::string> names;
    // A sheet descriptor keeps its names in frameIndex and an image list in images. Looking for
    // both lets one helper serve either kind, and a module that had both would give the union.
    for (const char* table : {"frameIndex", "images"}) {
        if (data.contains(table) && data[table].is_object()) {
            for (const auto& item : data[table].items()) names.insert(item.key());
        }
    }
    // Without this check, an unreadable module would show up only as a long list of missing
    // pictures later on.
    EXPECT_FALSE(names.empty()) << module << " holds no frames";
    return names;
}

// Keeps the raw JSON beside the parsed data because the tests take skin, slot, key and timeline
// names from the raw form and ask the engine's form to resolve them. The data pointer is null when
// the reader refused the file.
struct Export {
    std::string path;
    std::shared_ptr<engine::SkeletonData> data;
    json raw;
};

// Uses EXPECT and not ASSERT because a fatal assertion can only return from a void function. The
// result may therefore hold null data, which the caller has to check.
Export load_export(const std::string& path) {
    Export out{path, nullptr, read_json_file(path)};
    std::string error;
    out.data = engine::SkeletonData::read_json(out.raw, &error);
    EXPECT_TRUE(out.data) << path << ": " << error;
    return out;
}

// Every attachment of every skin, as (skin, slot, key) with the attachment found by the engine.
struct AttachmentRef {
    std::string skin, slot, key;
    const engine::Attachment* attachment;
};

// Takes the names from the raw skins object, nested as skin, slot, key, and asks the engine's skin
// for each one. An attachment the engine does not find stays in the list as a null pointer, so
// that a test can report it by name.
std::vector<AttachmentRef> all_attachments(const Export& e) {
    std::vector<AttachmentRef> out;
    // A failed load gives an empty list, so loops over the result simply do nothing. The failure
    // has already been recorded by load_export.
    if (!e.data || !e.raw.contains("skins")) return out;
    for (const auto& [skinName, slots] : e.raw["skins"].items()) {
        engine::Skin* skin = e.data->findSkin(skinName);
        if (skin == nullptr) {
            ADD_FAILURE() << e.path << ": skin " << skinName << " not read";
            continue;
        }
        for (const auto& [slotName, keys] : slots.items()) {
            // Skins are searched by slot index and not by slot name, so the index is resolved once
            // for all the keys of the slot.
            int slot = e.data->findSlotIndex(slotName);
            for (const auto& item : keys.items()) {
                out.push_back({skinName, slotName, item.key(), skin->find(slot, item.key())});
            }
        }
    }
    return out;
}

// The names of the pictures of the export, from every skin.
std::set<std::string> picture_names(const Export& e) {
    // A picture name can differ from the key it hangs under: in the logo export the key main_logo
    // gives main_logo_en in skin en and main_logo_ru in skin ru, and both land in this set.
    std::set<std::string> names;
    for (const AttachmentRef& ref : all_attachments(e)) {
        if (ref.attachment != nullptr) names.insert(ref.attachment->name());
    }
    return names;
}

// Whether the slot can show the key in some skin (or the default one).
bool slot_has_key(const Export& e, const std::string& slot, const std::string& key) {
    // One skin that has the key is enough, so a key found only in skin a2 counts as known. The
    // whole list is rebuilt on each call.
    for (const AttachmentRef& ref : all_attachments(e)) {
        if (ref.slot == slot && ref.key == key && ref.attachment != nullptr) return true;
    }
    return false;
}

// One row of the export table. An empty list of animations, events, pictures or skins asks for
// nothing. Names in drawn_by_code are excused from the sheet check only; if they also stand in
// pictures, the export must still hold them.
struct ExportCase {
    std::string path;
    std::vector<std::string> animations;
    std::vector<std::string> events;
    std::vector<std::string> pictures;  // attachment picture names the code looks for
    std::vector<std::string> skins;
    std::vector<std::string> sheets;    // the modules the game draws the export from
    std::set<std::string> drawn_by_code;  // pictures the code replaces or hides
};

// Shared by the sky, logo and flag exports. Their pictures are checked against the union of these
// modules, so it does not matter which sheet holds a given picture.
const std::vector<std::string> map_sheets = {
    "res.main.map_atlas",      "res.main.map_gray_atlas",  "res.main.map_green_atlas",
    "res.main.map_river_atlas", "res.main.map_wood_atlas", "res.main.flag_map_atlas",
    "res.main.logo_atlas1",    "res.main.logo_atlas2",     "res.main.logo_atlas3",
    "res.main.settings_atlas", "res.main.settings_atlas2", "res.main.map_pseudo_atlas",
    "res.main.plate_atlas",    "res.common.numbers_atlas", "res.shop.shop_atlas",
    "res.common.interface_atlas", "res.zef.zef_atlas"};

// Used twice: as the animation list of the run_zef.json row and as the loop of the play button
// test. A name added here must therefore exist, last between 0.5 and 4, and end with the play
// button hidden unless that test lists it as a marker animation.
const std::vector<std::string> hero_animations = {
    "idle_1", "run", "play_in", "play_in_2", "play_idle", "play_out", "run_molot_2", "congrat", "bang",
    "jump", "walk", "idle_3", "idle_alarm", "idle_yes", "idle_no",
    // the runner levels' tool actions
    "run_grabli", "run_molot", "run_lopata", "run_nozhnici", "run_nozhnici_2", "run_klakson", "run_flash"};

// The ants levels draw from these (ants01's list; ants03 and ants04 add an image list).
const std::vector<std::string> ants_sheets = {
    "res.ants.l01_atlas1",  "res.ants.l01_atlas2",        "res.ants.l01_atlas3",       "res.ants.ant_atlas",
    "res.ants.ant2_atlas",  "res.ants.l01_pyl_atlas",     "res.ants.l01_pseudo_atlas1", "res.common.interface_atlas",
    "res.common.numbers_atlas", "res.ants.zef_hand_atlas"};

// Shared by the three exports of the crab level: crabs.json, l02_crabs_flowers.json and
// l02_crabflower.json.
const std::vector<std::string> crab_sheets = {
    "res.ants.l02_atlas0",  "res.ants.l02_atlas1",  "res.ants.l02_atlas3",          "res.ants.crab_atlas1",
    "res.ants.crab_atlas2", "res.ants.crab_atlas3", "res.ants.l02_crabflower_atlas", "res.common.interface_atlas",
    "res.common.numbers_atlas", "res.ants.l02_pseudo_atlas1", "res.ants.zef_hand_atlas"};

// Builds the table afresh on each call, and reads ten cut-scene sheets to do so. A sheet that
// cannot be read is therefore reported in each test that loops over the cases.
std::vector<ExportCase> export_cases() {
    // The rows are filled by position, in the order path, animations, events, pictures, skins,
    // sheets, drawn_by_code. Four of the fields have the same type, so two swapped lists would
    // compile and only fail when the tests run.
    std::vector<ExportCase> cases = {
        {"res/main/sky.json",
         {"01_idle_night", "02_night_day", "03_idle_day", "04_day_night"},
         {},
         {"main_sky_1", "main_sky_2", "main_sun", "main_moon", "main_cloud_1", "main_cloud_2", "main_star_1",
          "main_star_2", "main_hills"},
         {},
         map_sheets,
         {}},
        {"res/main/logo.json",
         {"in", "idle_1", "idle_2", "idle_3"},
         {},
         {"main_play", "main_sett", "main_qe", "main_more_ico", "main_more_txt", "main_more_ru", "main_logo_en",
          "main_logo_ru", "main_zef", "main_tail", "main_eye_rad", "main_leaf"},
         {"en", "ru"},
         map_sheets,
         {"main_more_ico", "main_more_txt", "main_more_ru"}},
        {"res/main/flag_map.json",
         {"star_in", "star_idle_1", "star_idle_2"},
         {},
         {"map_butt_2", "map_star", "map_star_shine"},
         {},
         map_sheets,
         {"map_butt_2"}},
        {"res/zef/run_zef.json",
         hero_animations,
         {"top", "stock", "molot", "congrat", "bang", "jump", "idle_alarm"},
         {"zef_body", "zef_head", "zef_ear_l", "zef_ear_r", "zef_eye_l", "zef_eye_r", "zef_mouth", "zef_arm_l",
          "zef_arm_r", "zef_leg_l", "zef_leg_r", "zef_tail", "zef_backpack", "zef_molot", "zef_play"},
         {},
         {"res.zef.zef_atlas"},
         {}},
        {"res/common/hand.json",
         {"01_alarm", "02_tap", "03_que", "05_slide_r", "06_slide_d"},
         {},
         {"hand_al", "hand_hand", "hand_qe", "hand_trace"},
         {},
         {"res.common.interface_atlas"},
         {}},
        {"res/common/star_in_bag.json",
         {"animation"},
         {},
         {"star_in_bag_plus"},
         {},
         {"res.common.star_in_bag_atlas", "res.common.numbers_atlas"},
         {"star_in_bag_plus"}},
        {"res/congrat/congrat.json",
         {"in", "loop"},
         {"congrat_tube_1", "congrat_tube_2", "congrat_tube_3", "congrat_tube_4", "congrat_tube_5", "congrat_tube_6"},
         {"congrat_num_l", "congrat_num_r", "congrat_ru_1", "congrat_ru_2", "congrat_ru_3", "congrat_b_reset",
          "congrat_b_front_1"},
         {"a1", "a2", "a3"},
         {"res.congrat.congrat_atlas1", "res.congrat.congrat_atlas2", "res.common.numbers_atlas",
          "res.congrat.congrat_atlas3"},
         {"congrat_num_l", "congrat_num_r", "congrat_ru_1", "congrat_ru_2", "congrat_ru_3"}},
        {"res/ants/ants.json",
         {"walk", "rest", "congrat"},
         {"ants_footsteps"},
         {"berry_1", "berry_2", "berry_3"},
         {"berry_1", "berry_2", "berry_3"},
         ants_sheets,
         {}},
        {"res/ants/l01_ants_flowers.json",
         {"rise", "idle"},
         {"flover_pluk_1", "flover_pluk_2", "flover_pluk_3"},
         {"flo_left", "flo_center", "flo_right", "flo_2_5", "flo_centr_1", "flo_centr_2", "flo_centr_3"},
         {"flo_stone_1", "flo_stone_2", "flo_stone_3"},
         ants_sheets,
         {"flo_left", "flo_center", "flo_right", "flo_2_5"}},
        {"res/ants/zef_hand.json", {"animation"}, {}, {"stone"}, {}, ants_sheets, {"stone"}},
        {"res/ants/l01_pyl.json", {"animation"}, {}, {}, {}, ants_sheets, {}},
        {"res/ants/crabs.json",
         {"walk", "idle_2", "hit_1", "congrat", "idle_water", "idle_1"},
         {"hit", "crabs_footsteps"},
         {},
         {"1", "2", "3", "4"},
         crab_sheets,
         {}},
        {"res/ants/l02_crabs_flowers.json",
         {"in", "idle"},
         {},
         {"num_blue", "num_green", "num_red", "5", "crab_blue", "crab_green", "crab_red"},
         {"1", "2", "3", "4"},
         crab_sheets,
         {"num_blue", "num_green", "num_red", "5"}},
        {"res/ants/l02_crabflower.json", {"idle_1", "in", "idle_2"}, {}, {"flow_steb_05"}, {}, crab_sheets, {}},
    };
    // Cut-scene numbers are padded to two digits: 3 gives kadr_03 and 10 gives kadr_10.
    for (int n = 1; n <= 10; ++n) {
        std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
        // Every frame of the cut-scene's sheet is shown.
        std::set<std::string> frames = module_frames("res.kadr.kadr_" + nn + "_atlas");
        // The expected pictures come from the sheet itself, so a frame that the export does not
        // use fails the names test. The sheet test checks the other direction, that each picture
        // shown is a frame of this sheet or of the interface sheet.
        cases.push_back({"res/kadr/kadr_" + nn + ".json",
                         {"animation"},
                         {},
                         std::vector<std::string>(frames.begin(), frames.end()),
                         {},
                         {"res.kadr.kadr_" + nn + "_atlas", "res.common.interface_atlas"},
                         {}});
    }
    return cases;
}

// Checks that the names of each row resolve in the engine's data. Only a missing animation stops
// the test, because its duration is read next; missing events, skins and pictures are all gathered
// in one run.
TEST(Exports, HoldTheNamesTheCodeUses) {
    for (const ExportCase& c : export_cases()) {
        SCOPED_TRACE(c.path);
        Export e = load_export(c.path);
        // load_export has already recorded the failure, so only this export is skipped and the
        // rest are still checked.
        if (!e.data) continue;
        for (const std::string& name : c.animations) {
            const engine::Animation* animation = e.data->findAnimation(name);
            ASSERT_NE(animation, nullptr) << "animation " << name;
            // Both bounds are inclusive: an animation of exactly 0.5 or 4.0 passes.
            EXPECT_GE(animation->duration(), 0.5f) << name;
            EXPECT_LE(animation->duration(), 4.0f) << name;
        }
        for (const std::string& name : c.events) {
            EXPECT_NE(e.data->findEvent(name), nullptr) << "event " << name;
        }
        for (const std::string& name : c.skins) {
            EXPECT_NE(e.data->findSkin(name), nullptr) << "skin " << name;
        }
        // Collected once before the loop, because picture_names walks all skins of the export on
        // each call.
        std::set<std::string> pictures = picture_names(e);
        for (const std::string& name : c.pictures) {
            EXPECT_TRUE(pictures.count(name)) << "attachment picture " << name;
        }
    }
}

// Gathers the frames of all modules of a row into one set and looks up each attachment's picture
// there. Because it goes through every skin, a picture used by a single skin is checked too.
TEST(Exports, DrawOnlyPicturesOfTheirSheets) {
    for (const ExportCase& c : export_cases()) {
        SCOPED_TRACE(c.path);
        Export e = load_export(c.path);
        std::set<std::string> frames;
        for (const std::string& module : c.sheets) {
            std::set<std::string> more = module_frames(module);
            frames.insert(more.begin(), more.end());
        }
        for (const AttachmentRef& ref : all_attachments(e)) {
            // Null means that the raw JSON names an attachment which the engine does not return.
            // This has to be fatal, since name() is called on the pointer next.
            ASSERT_NE(ref.attachment, nullptr) << ref.skin << "/" << ref.slot << "/" << ref.key;
            const std::string& name = ref.attachment->name();
            // These pictures may be absent from the sheets, because the code replaces or hides
            // them before they are drawn.
            if (c.drawn_by_code.count(name)) continue;
            EXPECT_TRUE(frames.count(name)) << ref.slot << "/" << ref.key << " shows " << name
                                            << ", which its sheets lack";
        }
    }
}

// A slot's setup attachment and every attachment key of an animation must be one that the slot
// can show, else the slot stays empty at that moment.
TEST(Exports, AnimationsShowKnownAttachments) {
    for (const ExportCase& c : export_cases()) {
        SCOPED_TRACE(c.path);
        Export e = load_export(c.path);
        if (!e.data) continue;
        for (const engine::SlotData& slot : e.data->slots()) {
            // An empty name means that the slot starts with nothing shown, so there is no key to
            // look for.
            if (!slot.attachment.empty()) {
                EXPECT_TRUE(slot_has_key(e, slot.name, slot.attachment)) << slot.name << " sets up " << slot.attachment;
            }
        }
        // The timelines are read from the raw JSON, nested as animation, "slots", slot name,
        // "attachment" and a list of keys. Levels that an animation or slot does not use are left
        // out of the file, hence the contains() checks.
        for (const auto& [animation, timelines] : e.raw["animations"].items()) {
            if (!timelines.contains("slots")) continue;
            for (const auto& [slot, kinds] : timelines["slots"].items()) {
                if (!kinds.contains("attachment")) continue;
                for (const json& key : kinds["attachment"]) {
                    // A null name is a key that clears the slot on purpose, so it needs no
                    // matching attachment.
                    if (key["name"].is_null()) continue;
                    EXPECT_TRUE(slot_has_key(e, slot, key["name"].get<std::string>()))
                        << animation << ": " << slot << " shows " << key["name"];
                }
            }
        }
    }
}

// The attachment a slot shows at a moment of an animation played from the start, or "" for none.
std::string shown_at(const Export& e, const std::string& animation, float time, const std::string& slot) {
    // A new skeleton for each call keeps a pose from one animation from leaking into the next
    // question. No skin is selected on it.
    engine::Skeleton skeleton(e.data);
    const engine::Animation* a = e.data->findAnimation(animation);
    // An unknown animation or slot is returned as a text, since this function cannot use ASSERT.
    // The text matches no expected picture name, so the caller's comparison fails and prints the
    // reason.
    if (a == nullptr) return "no animation " + animation;
    a->apply(skeleton, time);
    engine::Slot* s = skeleton.findSlot(slot);
    if (s == nullptr) return "no slot " + slot;
    return s->attachment != nullptr ? s->attachment->name() : "";
}

// Looks at the zef_play slot at the end of each hero animation, and for two of them at the start
// as well. The expected value "" means that the slot is empty at that moment.
TEST(Exports, HeroShowsHisPlayButtonOnlyAtAMarker) {
    Export e = load_export("res/zef/run_zef.json");
    ASSERT_TRUE(e.data);
    for (const std::string& name : hero_animations) {
        SCOPED_TRACE(name);
        const engine::Animation* a = e.data->findAnimation(name);
        ASSERT_NE(a, nullptr);
        // These three must end with the button visible. play_out is not among them: it must show
        // the button at time 0 and have it hidden by its end.
        bool at_marker = name == "play_in" || name == "play_in_2" || name == "play_idle";
        EXPECT_EQ(shown_at(e, name, a->duration(), "zef_play"), at_marker ? "zef_play" : "");
        // Both must have the button in their very first frame, so it does not blink out when one
        // of them begins.
        if (name == "play_idle" || name == "play_out") {
            EXPECT_EQ(shown_at(e, name, 0, "zef_play"), "zef_play");
        }
    }
}

// Which animations send which events: the code plays their sounds.
TEST(Exports, EventsComeFromTheirAnimations) {
    // The events are a multiset because repeats matter: run and walk each send "top" twice, and a
    // plain set would accept a single one.
    struct Case {
        const char* path;
        const char* animation;
        std::multiset<std::string> events;
    };
    // An empty list is a check too: idle_1 must send no events at all.
    const Case cases[] = {
        {"res/zef/run_zef.json", "run", {"top", "top"}},
        {"res/zef/run_zef.json", "walk", {"top", "top"}},
        {"res/zef/run_zef.json", "play_in", {"stock"}},
        {"res/zef/run_zef.json", "run_molot_2", {"molot"}},
        {"res/zef/run_zef.json", "congrat", {"congrat"}},
        {"res/zef/run_zef.json", "bang", {"bang"}},
        {"res/zef/run_zef.json", "jump", {"jump"}},
        {"res/zef/run_zef.json", "idle_alarm", {"idle_alarm"}},
        {"res/zef/run_zef.json", "idle_1", {}},
        {"res/ants/ants.json", "walk", {"ants_footsteps"}},
        {"res/ants/crabs.json", "hit_1", {"hit"}},
        {"res/ants/crabs.json", "walk", {"crabs_footsteps"}},
        {"res/ants/l01_ants_flowers.json", "rise", {"flover_pluk_1", "flover_pluk_2", "flover_pluk_3"}},
        {"res/congrat/congrat.json", "in",
         {"congrat_tube_1", "congrat_tube_2", "congrat_tube_3", "congrat_tube_4", "congrat_tube_5", "congrat_tube_6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.animation);
        Export e = load_export(c.path);
        ASSERT_TRUE(e.data);
        const engine::Animation* a = e.data->findAnimation(c.animation);
        ASSERT_NE(a, nullptr);
        std::multiset<std::string> sent;
        for (const engine::Event& event : a->events()) {
            sent.insert(event.name());
            // An event placed outside the animation's length would not be reached when it plays
            // from start to end. Both ends are allowed.
            EXPECT_GE(event.time, 0);
            EXPECT_LE(event.time, a->duration());
        }
        // Compares names and how often they occur, not their order in time. An unexpected extra
        // event fails just like a missing one.
        EXPECT_EQ(sent, c.events);
    }
}

// Sets each skin on a skeleton and reads the slot directly, with no animation applied, so the
// picture must come from the skin and the setup pose alone.
TEST(Exports, SkinsSwapPicturesUnderOneKey) {
    struct Case {
        const char* path;
        const char* slot;
        const char* key;
        std::map<std::string, std::string> picture_by_skin;
    };
    const Case cases[] = {
        {"res/main/logo.json", "main_logo", "main_logo", {{"en", "main_logo_en"}, {"ru", "main_logo_ru"}}},
        {"res/congrat/congrat.json", "congrat_word", "congrat_word",
         {{"a1", "congrat_ru_1"}, {"a2", "congrat_ru_2"}, {"a3", "congrat_ru_3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Export e = load_export(c.path);
        ASSERT_TRUE(e.data);
        for (const auto& [skin, picture] : c.picture_by_skin) {
            // Each skin gets its own skeleton; with a shared one, a picture left over from the
            // previous skin could hide a skin that sets nothing.
            engine::Skeleton skeleton(e.data);
            ASSERT_TRUE(skeleton.setSkin(skin)) << skin;
            engine::Slot* slot = skeleton.findSlot(c.slot);
            ASSERT_NE(slot, nullptr);
            ASSERT_NE(slot->attachment, nullptr) << skin;
            EXPECT_EQ(slot->attachment->name(), picture) << skin;
        }
    }
}

// The back sky copy is stretched over the whole title strip: its two strips must cover exactly
// 0..1 across and 0..768 down (y up in the export).
TEST(Exports, SkyStripsCoverTheUnitStrip) {
    Export e = load_export("res/main/sky.json");
    ASSERT_TRUE(e.data);
    engine::Skeleton skeleton(e.data);
    // The corners asked for below are world positions, so the bones' world transforms have to be
    // computed first.
    skeleton.updateWorldTransform();
    for (const char* name : {"main_sky_1", "main_sky_2"}) {
        SCOPED_TRACE(name);
        engine::Slot* slot = skeleton.findSlot(name);
        ASSERT_NE(slot, nullptr);
        ASSERT_NE(slot->attachment, nullptr);
        // The kind is checked before the static_cast below, which is valid only for a region
        // attachment. A mismatch must end the test here.
        ASSERT_EQ(slot->attachment->kind(), engine::AttachmentKind::Region);
        std::vector<float> corners;
        static_cast<const engine::RegionAttachment*>(slot->attachment)->computeWorldVertices(0, 0, *slot, corners);
        ASSERT_EQ(corners.size(), 8u);
        // The eight floats are four corners as x, y pairs: even indexes hold x and odd ones y.
        // Taking minimum and maximum makes the check independent of the corner at which the list
        // starts.
        float min_x = corners[0], max_x = corners[0], min_y = corners[1], max_y = corners[1];
        for (size_t i = 0; i < 8; i += 2) {
            min_x = std::min(min_x, corners[i]);
            max_x = std::max(max_x, corners[i]);
            min_y = std::min(min_y, corners[i + 1]);
            max_y = std::max(max_y, corners[i + 1]);
        }
        // Each strip is held to the full box by itself, not the two together. With y up, 768 down
        // is -768, so the lower edge is min_y and the top edge, 0, is max_y.
        EXPECT_NEAR(min_x, 0, 1e-3);
        EXPECT_NEAR(max_x, 1, 1e-3);
        EXPECT_NEAR(min_y, -768, 1e-3);
        EXPECT_NEAR(max_y, 0, 1e-3);
    }
}

// The sheets of the star counter and the level-complete panel: sizes, the frames the code and
// the exports name, frames inside their sheet.
TEST(Exports, CounterAndPanelSheets) {
    struct Case {
        const char* module;
        int width, height;
        std::vector<std::string> frames;
    };
    // Ten languages with three numbers each give 30 names, congrat_de_1 to congrat_zh_3. With the
    // seven names added below, congrat_atlas1 must hold exactly 37 frames.
    std::vector<std::string> words;
    for (int n = 1; n <= 3; ++n) {
        for (const std::string& lang : langs) words.push_back("congrat_" + lang + "_" + std::to_string(n));
    }
    std::vector<std::string> congrat1 = words;
    for (const char* name : {"congrat_grey", "congrat_l_1", "congrat_l_3", "congrat_num_l", "congrat_num_r",
                             "congrat_sep", "congrat_shnur"}) {
        congrat1.push_back(name);
    }
    const std::vector<Case> cases = {
        {"res.common.star_in_bag_atlas", 531, 242,
         {"star_in_bag_1", "star_in_bag_back", "star_in_bag_eye", "star_in_bag_front", "star_in_bag_fx_1",
          "star_in_bag_fx_3", "star_in_bag_light", "star_in_bag_m_1", "star_in_bag_m_2", "star_in_bag_m_3",
          "star_in_bag_plus", "star_in_bag_shnur", "star_in_bag_uzel"}},
        {"res.congrat.congrat_atlas1", 1021, 734, congrat1},
        {"res.congrat.congrat_atlas2", 346, 127, {"congrat_gold", "congrat_tube"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        json sheet = read_json_file(module_file(c.module));
        // Checked before the indexing below, so a missing or broken file ends the test here.
        ASSERT_TRUE(sheet.contains("sheet") && sheet.contains("frameIndex"));
        EXPECT_EQ(sheet["sheet"]["sheetContentWidth"], c.width);
        EXPECT_EQ(sheet["sheet"]["sheetContentHeight"], c.height);
        // Going through sets makes the order of the names irrelevant while still asking for
        // equality: a frame too many fails as well as a frame too few.
        std::set<std::string> expected(c.frames.begin(), c.frames.end());
        std::set<std::string> held = module_frames(c.module);
        EXPECT_EQ(held, expected);
        const json& frames = sheet["sheet"]["frames"];
        for (const auto& [name, index] : sheet["frameIndex"].items()) {
            // frameIndex counts from one, so index 1 means frames[0]. An index of 0 becomes -1 and
            // is stopped by the range check before it is used.
            int i = index.get<int>() - 1;
            ASSERT_TRUE(i >= 0 && i < static_cast<int>(frames.size())) << name;
            const json& f = frames[i];
            // The far edge may touch the sheet's edge but not pass it: in the sheet 346 wide, a
            // frame at x 300 may be 46 wide, but not 47.
            EXPECT_TRUE(f["x"] >= 0 && f["y"] >= 0 && f["x"].get<int>() + f["width"].get<int>() <= c.width &&
                        f["y"].get<int>() + f["height"].get<int>() <= c.height)
                << name << " lies outside its sheet";
        }
    }
    // The panel's separate images: "res/congrat/cgrt_" + name + ".png" at their sizes.
    const std::map<std::string, std::pair<int, int>> images = {
        {"congrat_b_front_1", {89, 89}},   {"congrat_b_reset", {89, 89}},     {"congrat_bag", {411, 407}},
        {"congrat_lenta_1", {393, 136}},   {"congrat_lenta_1.1", {393, 136}}, {"congrat_lenta_1.2", {393, 136}},
        {"congrat_lenta_2", {112, 95}},    {"congrat_lenta_2.1", {112, 95}},  {"congrat_lenta_2.2", {112, 95}}};
    json list = read_json_file(module_file("res.congrat.congrat_atlas3"));
    ASSERT_TRUE(list.contains("images"));
    // Equal counts here, together with the lookup of each name below, prove that the list holds
    // exactly these nine images and no others.
    EXPECT_EQ(list["images"].size(), images.size());
    for (const auto& [name, size] : images) {
        ASSERT_TRUE(list["images"].contains(name)) << name;
        // The braces build a JSON array of path, width and height, as in
        // ["res/congrat/cgrt_congrat_bag.png", 411, 407]. The parentheses around it keep the
        // commas from splitting the macro's arguments.
        EXPECT_EQ(list["images"][name], (json{"res/congrat/cgrt_" + name + ".png", size.first, size.second})) << name;
    }
}

// The panel draws the player's language in place of the export's Russian words.
TEST(Exports, PanelWordsExistForEveryLanguage) {
    std::set<std::string> frames = module_frames("res.congrat.congrat_atlas1");
    Export e = load_export("res/congrat/congrat.json");
    for (const std::string& picture : picture_names(e)) {
        // rfind with position 0 can match only at the start of the name, so this keeps just the
        // pictures that begin with congrat_ru_.
        if (picture.rfind("congrat_ru_", 0) != 0) continue;
        // What follows the prefix is the word's number: congrat_ru_2 gives "2", and the sheet must
        // then hold congrat_de_2, congrat_en_2 and so on for each language.
        std::string number = picture.substr(std::string("congrat_ru_").size());
        for (const std::string& lang : langs) {
            EXPECT_TRUE(frames.count("congrat_" + lang + "_" + number)) << lang << " " << number;
        }
    }
}

}  // namespace
