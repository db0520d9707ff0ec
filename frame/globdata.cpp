/*
 * Loads, repairs and saves the settings, which are held as one JSON record. load() reads the saved
 * file, moves one it cannot use out of the way, and goes on to setDefault() in either case. There,
 * wrong kinds are replaced by defaults, missing fields are filled in, and then the rules between
 * fields are checked. That order matters, because the checks read fields without testing for them
 * first. The repaired record is written back at once, with this start counted.
 */
#include "frame/globdata.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/params.h"

namespace zef {

using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 10> kLangs = {"en", "ru", "es", "pt", "fr", "it", "de", "ja", "ko", "zh"};

// Counts stay exact doubles, so that any JSON reader gets them back unchanged.
constexpr std::int64_t kMaxCount = 9007199254740991;  // 2^53 - 1

void warn(const std::string& text) {
    engine::log_line("settings: " + text);
}

// "need" and "skip_help" are left out when they do not apply, not stored as null or false. Entries
// therefore differ in their fields, which is why entry_shape() gathers them from the whole list.
json level(const char* name, const char* need, int max_stars, int help, bool skip_help) {
    json entry = {{"name", name}, {"completed", false}, {"collected_stars", 0}, {"max_stars", max_stars}, {"help", help}};
    if (need != nullptr) {
        entry["need"] = need;
    }
    if (skip_help) {
        entry["skip_help"] = true;
    }
    return entry;
}

json skin(const char* path, int price, bool sold) {
    return {{"path", path}, {"price", price}, {"sold", sold}};
}

// Makes a number a whole number of 0 or more; says so when its value changes.
void keep_count(json& value, const std::string& where) {
    std::int64_t count = 0;
    if (value.is_number_unsigned()) {
        // The limit is applied while the number is still unsigned; cast first, a value above the
        // signed range would come out negative.
        count = static_cast<std::int64_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), kMaxCount));
    } else if (value.is_number_integer()) {
        // A negative count becomes 0: -3 is stored as 0.
        count = std::clamp<std::int64_t>(value.get<std::int64_t>(), 0, kMaxCount);
    } else {
        const double number = value.get<double>();
        // 2.7 becomes 2, while infinities, NaN and negative numbers keep the 0 set above. The
        // limit below is applied before the cast, since converting a double beyond the integer's
        // range is undefined.
        if (std::isfinite(number) && number > 0) {
            count = static_cast<std::int64_t>(std::min(std::floor(number), static_cast<double>(kMaxCount)));
        }
    }
    // JSON numbers compare by value, so 5.0 passes without a warning, yet it is still stored as
    // the integer 5.
    if (value != json(count)) {
        warn(where + " " + engine::dump_json(value) + " is not a whole number of 0 or more; using " + std::to_string(count));
    }
    value = count;
}

// Declared ahead because records and lists hold values that are themselves repaired through it.
void repair(json& value, const json& fallback, const std::string& where);

void repair_record(json& value, const json& fallback, const std::string& where) {
    // A value let through as a record may still be a JSON array; it becomes an empty object so
    // that its fields can be looked up by name.
    if (value.is_array()) {
        value = json::object();
    }
    // Walks the defaults, not the saved data: saved fields unknown to the defaults stay untouched,
    // and missing ones are left for set_default_params().
    for (const auto& [key, inner] : fallback.items()) {
        if (json* saved = engine::field(value, key)) {
            repair(*saved, inner, where + "/" + key);
        }
    }
}

// Every field that some entry of a list of records may hold, with a value of its kind.
json entry_shape(const json& fallback) {
    json shape = json::object();
    for (const auto& entry : fallback) {
        // When a field occurs in several entries the last value wins, which does no harm, as just
        // its kind is used. For the levels the shape gains "need" and "skip_help", though the
        // first level has neither.
        if (entry.is_object()) shape.update(entry);
    }
    return shape;
}

bool same_kind(const json& value, const json& fallback) {
    if (fallback.is_object()) return engine::is_record(value);
    if (fallback.is_array()) return engine::is_list(value);
    // Tested as a group because JSON keeps signed, unsigned and floating numbers as different
    // types: a parsed 3 is unsigned, while a default written as an int is signed.
    if (fallback.is_number()) return value.is_number();
    return value.type() == fallback.type();
}

// The fields of an entry that its own default lacks (or that has no default): one of the wrong
// kind has nothing to fall back on and is dropped.
void repair_optional_fields(json& entry, const json& shape, const json* own, const std::string& where) {
    for (const auto& [key, kind] : shape.items()) {
        // Fields that the entry's own default has were already handled by repair().
        if (own != nullptr && own->contains(key)) continue;
        const auto found = entry.find(key);
        if (found == entry.end()) continue;
        if (!same_kind(*found, kind)) {
            warn(where + "/" + key + " holds " + std::string(found->type_name()) + "; dropped");
            // The loop runs over the shape, so erasing from the entry does not disturb it.
            entry.erase(found);
        } else if (kind.is_number()) {
            keep_count(*found, where + "/" + key);
        }
    }
}

void repair_list(json& value, const json& fallback, const std::string& where) {
    if (value.is_object()) {
        value = json::array();
    }
    // The last default entry stands for the kind of the whole list.
    const bool of_records = !fallback.empty() && fallback.back().is_object();
    const json shape = of_records ? entry_shape(fallback) : json::object();
    // No increment in the loop head: after an erase the next entry has moved to index i and must
    // be looked at too.
    for (std::size_t i = 0; i < value.size();) {
        const std::string at = where + "/" + std::to_string(i);
        // Saved entries are paired with defaults by position, not by name. With 7 default skins, a
        // text at index 2 is replaced by the third default, while a text at index 7 has no default
        // and is dropped.
        const json* own = i < fallback.size() ? &fallback[i] : nullptr;
        if (of_records && own == nullptr && !engine::is_record(value[i])) {
            warn(at + " holds " + std::string(value[i].type_name()) + " where a record belongs; dropped");
            value.erase(i);
            continue;
        }
        if (own != nullptr && !value[i].is_null()) {
            repair(value[i], *own, at);
        }
        // Reached by entries past the end of the defaults, which did not go through repair().
        if (of_records && value[i].is_array()) {
            value[i] = json::object();
        }
        if (of_records && value[i].is_object()) {
            repair_optional_fields(value[i], shape, own, at);
        }
        ++i;
    }
}

// Replaces a saved value whose kind differs from its default's, walking into records and lists.
void repair(json& value, const json& fallback, const std::string& where) {
    // The warning comes before the assignment, because it names the kind of the old value.
    const auto replace = [&](std::string_view kind) {
        warn(where + " holds " + std::string(value.type_name()) + " where " + std::string(kind) +
             " belongs; using the default");
        value = fallback;
    };
    if (fallback.is_object()) {
        engine::is_record(value) ? repair_record(value, fallback, where) : replace("a record");
    } else if (fallback.is_array()) {
        engine::is_list(value) ? repair_list(value, fallback, where) : replace("a list");
    } else if (fallback.is_boolean()) {
        if (!value.is_boolean()) replace("a boolean");
    } else if (fallback.is_string()) {
        if (!value.is_string()) replace("a text");
    } else if (fallback.is_number()) {
        // Every number that has a default is treated as a count, so a fractional or negative
        // setting cannot be given a default here without being changed on the next load.
        value.is_number() ? keep_count(value, where) : replace("a number");
    }
}

// The hero's place on the map: each of its numbers may be missing, but one that is there is a number.
void check_map_coords(json& settings) {
    static const json shape = {{"x", 0.0}, {"y", 0.0}, {"xScale", 1.0}};
    // The default for this field is an empty record, so repair() passes over the coordinates. That
    // is what lets them be fractional or negative: as counts, -12.5 would become 0.
    json& coords = settings["zef_map_coords"];
    for (const auto& [key, kind] : shape.items()) {
        const auto found = coords.find(key);
        if (found != coords.end() && !found->is_number()) {
            warn("/zef_map_coords/" + key + " holds " + std::string(found->type_name()) + "; dropped");
            coords.erase(found);
        }
    }
}

bool names_a_skin(const json& settings, const std::string& path) {
    const json* skins = engine::field(settings, "shop_skins");
    if (skins == nullptr || !skins->is_array()) {
        return false;
    }
    // An entry without a text "path" simply does not match.
    return std::any_of(skins->begin(), skins->end(), [&](const json& entry) {
        const json* skin_path = engine::field(entry, "path");
        return skin_path != nullptr && skin_path->is_string() && skin_path->get_ref<const std::string&>() == path;
    });
}

void check_lang(json& settings) {
    // The reference points into the settings, so the warning is built before the field is
    // assigned.
    const std::string& lang = settings["lang"].get_ref<const std::string&>();
    if (!is_known_lang(lang)) {
        warn("lang " + engine::dump_json(lang) + " is not a known language; using \"en\"");
        settings["lang"] = "en";
    }
}

void check_skin(json& settings) {
    // The everyday costume is always owned, so the default skin always names one.
    if (!names_a_skin(settings, std::string(globdata::default_skin))) {
        warn("shop_skins has no entry for \"" + std::string(globdata::default_skin) + "\"; added");
        // Goes in at the front, as in the defaults, free and already owned. skin() takes a plain C
        // string, so default_skin must point at null-terminated text.
        settings["shop_skins"].insert(settings["shop_skins"].begin(), skin(globdata::default_skin.data(), 0, true));
    }
    const std::string& path = settings["zef_skin"].get_ref<const std::string&>();
    if (!names_a_skin(settings, path)) {
        warn("zef_skin " + engine::dump_json(path) + " names no skin of shop_skins; using \"" +
             std::string(globdata::default_skin) + "\"");
        settings["zef_skin"] = globdata::default_skin;
    }
}

}  // namespace

bool is_known_lang(std::string_view code) {
    return std::find(kLangs.begin(), kLangs.end(), code) != kLangs.end();
}

std::string lang_for_device(std::string_view device_language) {
    // The whole code has to match after lowering its case: "RU" gives "ru", but "pt-BR" becomes
    // "pt-br", which is not in the list, and gives "en".
    std::string code(device_language);
    // The unsigned char matters: std::tolower is undefined for negative values other than EOF.
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
    return is_known_lang(code) ? code : "en";
}

json default_settings(const std::string& lang) {
    // repair_list() pairs saved levels and skins with these by position, so new entries belong at
    // the end; one put in the middle would be matched with another entry's saved data.
    return {
        {"musicOn", true},
        {"soundOn", true},
        {"debug", false},
        {"debug_memory_usage_console", false},
        {"debug_perfomance", false},
        {"debug_boxes", false},
        {"start_count", 0},
        {"total_stars", 0},
        {"levels", json::array({
                       level("home01", nullptr, 12, 1, false),
                       level("ants01", "home01", 7, 2, false),
                       level("lab01", "ants01", 10, 3, false),
                       level("run01", "lab01", 10, 4, false),
                       level("birds01", "run01", 9, 5, false),
                       level("lab02", "birds01", 24, 6, false),
                       level("run02", "lab02", 10, 7, false),
                       level("music01", "run02", 6, 8, false),
                       level("ants02", "music01", 8, 9, false),
                       level("kran01", "ants02", 9, 10, false),
                       level("ants03", "ants01", 8, 2, true),
                       level("ants04", "ants03", 9, 2, true),
                       level("lab03", "lab01", 8, 3, true),
                       level("lab04", "lab03", 8, 3, true),
                       level("lab05", "lab02", 8, 6, true),
                       level("lab06", "lab05", 8, 6, true),
                   })},
        {"lang", lang},
        {"show_tutorial", true},
        {"zef_map_coords", json::object()},
        {"zef_skin", globdata::default_skin},
        {"shop_skins", json::array({
                           skin("res/zef/normal", 0, true),
                           skin("res/zef/school", 10, false),
                           skin("res/zef/baseball", 50, false),
                           skin("res/zef/propeller", 100, false),
                           skin("res/zef/matros", 150, false),
                           skin("res/zef/bee", 200, false),
                           skin("res/zef/roller", 250, false),
                       })},
        {"show_shop_adv", true},
    };
}

globdata::globdata(const engine::Files& files, const engine::SystemInfo& system) : files_(files), system_(system) {}

void globdata::load() {
    settings = json::object();
    const std::string name(filename);
    if (const int stale = files_.remove_stale_temporaries(name); stale > 0) {
        warn("removed " + std::to_string(stale) + " unfinished save(s) of a game that stopped while saving");
    }
    if (files_.exists(name, engine::Folder::documents)) {
        const engine::FileText text = files_.read_text(name, engine::Folder::documents);
        std::string fault = text.error;
        if (text.ok()) {
            engine::JsonParse parsed = engine::parse_json(text.text);
            if (!parsed.ok()) {
                fault = name + " does not decode: " + parsed.error;
            } else if (!engine::is_record(parsed.value)) {
                // An array that passes as a record meets neither this branch nor the next, so the
                // settings stay the empty object set at the top and the file is not moved.
                fault = name + " holds " + std::string(parsed.value.type_name()) + ", not a record";
            } else if (parsed.value.is_object()) {
                settings = std::move(parsed.value);
            }
        }
        if (!fault.empty()) {
            // The rename has to come before setDefault(), whose save would otherwise write over
            // the faulty file.
            const engine::FileStatus kept = files_.rename(name, bad_filename);
            warn(fault + (kept.ok() ? "; kept as " + std::string(bad_filename) : "; could not keep it: " + kept.error) +
                 "; starting from the defaults");
        }
    }
    setDefault();
}

void globdata::setDefault() {
    // The device's language fills in a missing or wrong-kind "lang"; a known language already
    // saved is kept.
    const json defaults = default_settings(lang_for_device(system_.language()));
    if (!settings.is_object()) {
        settings = json::object();
    }
    // The path starts empty, so warnings read like "/levels/3/help".
    repair_record(settings, defaults, "");
    set_default_params(settings, defaults);
    check_map_coords(settings);
    check_lang(settings);
    check_skin(settings);
    // Relies on the repair above having made this a whole number no larger than kMaxCount, so
    // adding 1 cannot overflow. Each call of setDefault() counts as a start.
    settings["start_count"] = std::min(settings["start_count"].get<std::int64_t>() + 1, kMaxCount);
    save();
}

bool globdata::save() {
    const engine::FileStatus written = files_.write_atomic(filename, engine::dump_json(settings));
    if (!written.ok()) {
        warn("cannot save: " + written.error);
    }
    return written.ok();
}

bool globdata::debug_boxes() const {
    // A missing or non-boolean value reads as false, so this also answers before load() has filled
    // the settings.
    const json* v = engine::field(settings, "debug_boxes");
    return v && v->is_boolean() && v->get<bool>();
}

int globdata::levelIndex(std::string_view id) const {
    const json* levels = engine::field(settings, "levels");
    if (levels != nullptr && levels->is_array()) {
        for (std::size_t i = 0; i < levels->size(); ++i) {
            const json* name = engine::field((*levels)[i], "name");
            if (name != nullptr && name->is_string() && name->get_ref<const std::string&>() == id) {
                // Counts from 1: "home01", first in the default list, gives 1 and "ants01" gives
                // 2. An unknown id gives 1 as well, so a 1 alone does not prove that the level
                // exists.
                return static_cast<int>(i) + 1;
            }
        }
    }
    return 1;
}

}  // namespace zef
