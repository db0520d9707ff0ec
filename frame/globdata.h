#pragma once
// globdata: the settings record, the game's only saved state, kept in "settings.json" in the
// documents folder. `load` reads the file once at start-up; `setDefault` fills in what is missing
// from the defaults, counts the start and saves. Afterwards every part of the game reads and
// changes `settings` directly and calls `save` when a change must last.
//
// The file is never lost: `save` replaces it atomically, and a file that does not decode to a
// record is kept as "settings.json.bad" before the defaults are saved over it. A value of the wrong
// kind is replaced by its default, a `lang` outside the ten languages becomes "en", a `zef_skin`
// that names no skin of `shop_skins` becomes the default skin, and counts are kept whole numbers
// of 0 or more. Each of these repairs writes a line to the log.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/data/files.h"
#include "engine/data/system_info.h"

namespace zef {

// The ten interface languages.
bool is_known_lang(std::string_view code);

// The interface language for a device language: the code lower-cased when it is one of the ten,
// otherwise "en".
std::string lang_for_device(std::string_view device_language);

// A fresh record of every default setting (without `moregames`), with `lang` as given.
nlohmann::json default_settings(const std::string& lang);

class globdata {
public:
    static constexpr std::string_view filename = "settings.json";
    static constexpr std::string_view bad_filename = "settings.json.bad";
    static constexpr std::string_view default_skin = "res/zef/normal";

    globdata(const engine::Files& files, const engine::SystemInfo& system);

    // The record; empty until `load` has run.
    nlohmann::json settings = nlohmann::json::object();

    // Reads the file (keeping one that does not decode as the .bad file), then `setDefault`.
    void load();
    // Repairs and completes the record from the defaults, adds 1 to `start_count` and saves.
    void setDefault();
    // Writes the whole record; false (and a log line) when it cannot be written, the old file
    // then staying as it was.
    bool save();
    // The position (from 1) of the first entry of `levels` named `id`, or 1 when none is.
    int levelIndex(std::string_view id) const;
    // Whether layouts outline their boxes: the setting "debug_boxes" holds true.
    bool debug_boxes() const;

private:
    const engine::Files& files_;
    const engine::SystemInfo& system_;
};

}  // namespace zef
