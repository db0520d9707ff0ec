/*
 * Plays the game at random from a seed and writes each step into a script that can be replayed. A
 * session begins with a settings file that may be absent, valid, damaged or garbage, and goes on
 * with one random action per call on a headless runtime. Every choice draws from the same
 * generator, so adding, dropping or reordering a draw changes all that follows for a given seed.
 * Two free functions stand apart from the player: one extracts the progress held in a settings
 * value, the other names what a later extract has lost.
 */
#include "soak/soak_player.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/data/json.h"
#include "frame/globdata.h"
#include "frame/main.h"

namespace zef::soak {

using nlohmann::json;

namespace {

constexpr double kW = 1136.0, kH = 768.0;

// Rounds to one decimal, so 123.46 becomes "123.5" and 568.0 becomes "568". The stream's default
// of six significant digits is enough for screen coordinates.
std::string number(double v) {
    std::ostringstream out;
    out << std::round(v * 10.0) / 10.0;
    return out.str();
}

// Visible objects that take touches and lie at least partly on the screen, front-most last.
void touchable(const engine::DisplayObject& o, std::vector<const engine::DisplayObject*>& out) {
    // Returning here drops the whole subtree, so children of a hidden or fully transparent group
    // are not offered either.
    if (!o.isVisible || o.alpha() <= 0.0) return;
    if (o.hasTouchListeners() || o.hasTapListeners()) {
        const engine::Bounds b = o.contentBounds();
        if (!b.empty() && b.xMax > 0 && b.yMax > 0 && b.xMin < kW && b.yMin < kH) out.push_back(&o);
    }
    // Children are visited even when the group itself takes no touches or lies off the screen.
    if (o.isGroup()) {
        for (const auto& child : static_cast<const engine::Group&>(o).children()) touchable(*child, out);
    }
}

}  // namespace

// Reads settings that may be damaged: an entry of the wrong kind is skipped and the rest still
// counts. A level whose "completed" is a string but whose star count is an integer adds only its
// stars.
Progress progress_of(const json& settings) {
    Progress p;
    if (const json* levels = engine::field(settings, "levels"); levels && levels->is_array()) {
        for (const json& level : *levels) {
            const json* name = engine::field(level, "name");
            if (!name || !name->is_string()) continue;
            const json* done = engine::field(level, "completed");
            if (done && done->is_boolean() && done->get<bool>()) p.completed.push_back(*name);
            const json* stars = engine::field(level, "collected_stars");
            if (stars && stars->is_number_integer()) p.stars.emplace_back(*name, stars->get<long long>());
        }
    }
    if (const json* skins = engine::field(settings, "shop_skins"); skins && skins->is_array()) {
        for (const json& skin : *skins) {
            const json* path = engine::field(skin, "path");
            const json* sold = engine::field(skin, "sold");
            if (path && path->is_string() && sold && sold->is_boolean() && sold->get<bool>()) p.sold.push_back(*path);
        }
    }
    return p;
}

// Compares in one direction, so gains are ignored and an empty string means nothing was lost. If
// home01 had 5 stars and now has 3, the result is " stars of home01 (5);".
std::string lost_progress(const Progress& before, const Progress& after) {
    std::string lost;
    const auto has = [](const std::vector<std::string>& list, const std::string& v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    for (const auto& level : before.completed)
        if (!has(after.completed, level)) lost += " completed " + level + ";";
    for (const auto& [level, stars] : before.stars) {
        const auto found = std::find_if(after.stars.begin(), after.stars.end(), [&](const auto& s) { return s.first == level; });
        // A level missing from the later list counts as a loss even if it had zero stars.
        if (found == after.stars.end() || found->second < stars)
            lost += " stars of " + level + " (" + std::to_string(stars) + ");";
    }
    for (const auto& skin : before.sold)
        if (!has(after.sold, skin)) lost += " costume " + skin + ";";
    return lost;
}

Player::Player(std::uint32_t seed, std::filesystem::path script_file)
    : rng_(seed), script_file_(std::move(script_file)) {
    // Opening a stream does not create folders, so this must come first.
    std::filesystem::create_directories(script_file_.parent_path());
    script_.open(script_file_);
    note("# soak session " + std::to_string(seed) + "; replay with zef-scenario " + script_file_.string());
    note("seed " + std::to_string(seed));
}

void Player::note(const std::string& line) {
    script_ << line << '\n';
    // Flushed line by line, so that after a crash the script still ends with the action that was
    // under way.
    script_.flush();
}

json Player::random_value(int depth) {
    // Below depth 2 only the nine plain values can be drawn, which ends the recursion.
    switch (below(depth > 2 ? 9 : 12)) {
        case 0: return nullptr;
        case 1: return below(2) == 0;
        case 2: return -1;
        case 3: return 1e300;
        case 4: return 2.5;
        case 5: return "x";
        case 6: return "";
        // This literal is 2^53 + 1, which a double cannot hold; it is stored as 9007199254740992.
        case 7: return 9007199254740993.0;
        case 8: return "res/zef/bee";
        case 9: return json::array({random_value(depth + 1), random_value(depth + 1)});
        case 10: return json{{"x", random_value(depth + 1)}, {"name", "home01"}};
        default: return json::object();
    }
}

// At a non-empty container it goes one level down two times in three; otherwise the node is
// replaced whole, which at depth 0 means the entire settings. The depth is handed on, so a field
// inside a level, at depth 3, can only become a plain value.
void Player::mutate(json& value, int depth) {
    if (value.is_object() && !value.empty() && below(3) != 0) {
        auto it = value.begin();
        std::advance(it, below(static_cast<int>(value.size())));
        mutate(*it, depth + 1);
    } else if (value.is_array() && !value.empty() && below(3) != 0) {
        mutate(value[static_cast<size_t>(below(static_cast<int>(value.size())))], depth + 1);
    } else {
        value = random_value(depth);
    }
}

Start Player::write_start(const std::filesystem::path& documents) {
    std::filesystem::create_directories(documents);
    const auto kind = static_cast<Start>(below(4));
    json settings = default_settings("en");
    // Some progress to keep: a few levels won, a costume bought.
    for (auto& level : settings["levels"]) {
        if (below(3) == 0) {
            level["completed"] = true;
            level["collected_stars"] = below(12);
        }
    }
    settings["shop_skins"][1]["sold"] = below(2) == 0;
    settings["total_stars"] = below(300);
    settings["show_tutorial"] = below(2) == 0;
    std::string text;
    switch (kind) {
        // Leaves before anything is written or noted; the progress draws above have been made all
        // the same.
        case Start::none: return kind;
        case Start::valid: text = settings.dump(); break;
        case Start::partly_valid:
            for (int i = 1 + below(4); i > 0; --i) mutate(settings, 0);
            text = engine::dump_json(settings);
            break;
        case Start::garbage:
            // Keeps at most the first 399 bytes and may keep none, hence the check for empty text
            // before a byte is picked.
            text = settings.dump().substr(0, static_cast<size_t>(below(400)));
            for (int i = below(20); i > 0; --i)
                if (!text.empty()) text[static_cast<size_t>(below(static_cast<int>(text.size())))] = static_cast<char>(below(256));
            break;
    }
    std::ofstream(documents / "settings.json", std::ios::binary) << text;
    // The copy beside the script is the one the script names, so a replay does not depend on the
    // documents folder.
    const auto copy = script_file_.parent_path() / (script_file_.stem().string() + ".settings.json");
    std::ofstream(copy, std::ios::binary) << text;
    note("settings-file " + copy.string());
    return kind;
}

// `ids` must not be empty.
std::string Player::random_id(const std::vector<std::string>& ids) { return ids[static_cast<size_t>(below(static_cast<int>(ids.size())))]; }

void Player::act(engine::HeadlessRuntime& runtime, const std::vector<std::string>& ids) {
    ++actions_;
    const int pick = below(100);
    if (pick < 30) {
        std::vector<const engine::DisplayObject*> targets;
        touchable(runtime.stage(), targets);
        // With nothing touchable, the pick is still below 45 and falls through to a tap at a
        // random point.
        if (!targets.empty()) {
            const engine::Bounds b = targets[static_cast<size_t>(below(static_cast<int>(targets.size())))]->contentBounds();
            // An object partly off the screen can have its centre outside: one from -300 to 100 is
            // tapped at 0 instead of -100.
            const double x = std::clamp((b.xMin + b.xMax) / 2, 0.0, kW), y = std::clamp((b.yMin + b.yMax) / 2, 0.0, kH);
            note("tap " + number(x) + " " + number(y));
            // Rounded just as the noted line is, so a replay taps the same point.
            runtime.tap(std::round(x * 10) / 10, std::round(y * 10) / 10);
            return;
        }
    }
    if (pick < 45) {
        const double x = std::round(uniform(0, kW)), y = std::round(uniform(0, kH));
        note("tap " + number(x) + " " + number(y));
        runtime.tap(x, y);
    } else if (pick < 53) {
        const double x1 = std::round(uniform(0, kW)), y1 = std::round(uniform(0, kH));
        const double x2 = std::round(uniform(0, kW)), y2 = std::round(uniform(0, kH)), ms = std::round(uniform(50, 1500));
        note("drag " + number(x1) + " " + number(y1) + " " + number(x2) + " " + number(y2) + " " + number(ms));
        runtime.drag(x1, y1, x2, y2, ms);
    } else if (pick < 58) {
        const double x = std::round(uniform(0, kW)), y = std::round(uniform(0, kH)), ms = std::round(uniform(200, 2000));
        note("hold " + number(x) + " " + number(y) + " " + number(ms));
        runtime.hold(x, y, ms);
    } else if (pick < 68) {
        note("key back");
        runtime.key("back");
    } else if (pick < 88) {
        const double ms = std::round(uniform(50, 3000));
        note("wait " + number(ms));
        runtime.wait(ms);
    } else {
        const std::string id = random_id(ids);
        // The whole table is built on each pass, so three ids are drawn whichever entry is used.
        // The bound in below(9) must match the number of entries.
        const json choices[] = {json::object(),
                                {{"fromlevel", random_id(ids)}},
                                {{"goto", random_id(ids)}},
                                {{"level", random_id(ids)}},
                                {{"fromlevel", 7}},
                                {{"goto", nullptr}, {"level", json::array()}},
                                json::array(),
                                "x",
                                3};
        const json params = choices[below(9)];
        note("goto " + id + " " + params.dump());
        go_to_scene(id, params);
    }
}

}  // namespace zef::soak
