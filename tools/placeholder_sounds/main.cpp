// zef-placeholder-sounds <source root> <output root>
// Reads <source root>/res/sounds/placeholders.json, {"themes": [...], "effects": [...]} of sound paths
// without extension, and writes <output root>/<path>.mp3 for each one that <source root> lacks: a
// tune for each theme, a short tone for each effect. Pitched notes and tunes have lists of their own:
//   "notes": [{"path", "step" (1 to 8 of a major scale), "voice" ("flute" or "sung")}, ...]
//   "tunes": {"melodies": <skeletal-animation description>, "folder", "voice", "note_ms"}: each
//            animation of the description becomes <folder>/<animation>.mp3, its event keys "f<n>"
//            sounded as step n at their times.
// Files the tool made before and that are newer than the tool itself (and than the melodies, for a
// tune) are left alone.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "skeleton_author.h"
#include "tools/placeholder_sounds/mp3_writer.h"
#include "tools/placeholder_sounds/synth.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { theme, effect };

// One tally shared by the whole run. Each list entry or song ends in exactly one of the three
// counts, and a list or melody description that is unusable as a whole adds one to failed, which
// decides the exit code in main.
struct Counts {
    int written = 0;
    int kept = 0;
    int failed = 0;
};

// Modification time of the running executable, found through /proc/self/exe, or through argv[0]
// where that link cannot be read. Rebuilding the tool therefore makes its earlier output stale.
fs::file_time_type tool_time(const char* argv0) {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) self = argv0;
    auto time = fs::last_write_time(self, error);
    // With the earliest possible time as the answer, any target that already exists counts as
    // current, so an unknown tool time leads to fewer rewrites, not more.
    return error ? fs::file_time_type::min() : time;
}

// Checks the path part by part without touching the disk, so "a/../b" is refused even though it
// would resolve inside the tree, while a name such as "a..b" passes.
bool is_safe_relative(const fs::path& path) {
    if (path.empty() || path.is_absolute()) return false;
    for (const auto& part : path) {
        if (part == "..") return false;
    }
    return true;
}

// A target that does not exist sets the error and so counts as out of date. Equal times count as
// up to date.
bool up_to_date(const fs::path& target, fs::file_time_type tool) {
    std::error_code error;
    auto time = fs::last_write_time(target, error);
    return !error && time >= tool;
}

void make_one(const std::string& name, Kind kind, const fs::path& source, const fs::path& output,
              fs::file_time_type tool, Counts& counts) {
    fs::path relative = name + ".mp3";
    if (!is_safe_relative(relative)) {
        std::fprintf(stderr, "placeholder sounds: skipping \"%s\": not a relative path inside the tree\n", name.c_str());
        ++counts.failed;
        return;
    }
    fs::path target = output / relative;
    // A recording in the source tree takes precedence: nothing is generated for it, whatever its
    // age, and it is counted as kept.
    if (fs::exists(source / relative) || up_to_date(target, tool)) {
        ++counts.kept;
        return;
    }
    // Only the last path component seeds the sound, so "ui/click" and "menu/click" get identical
    // samples. Moving a file to another folder does not change how it sounds.
    std::string stem = relative.stem().string();
    auto samples = kind == Kind::theme ? placeholder::theme_tune(stem) : placeholder::effect_sound(stem);
    auto bytes = placeholder::encode_mp3(samples, placeholder::kSampleRate);
    if (bytes.empty() || !placeholder::write_file(target, bytes)) {
        std::fprintf(stderr, "placeholder sounds: could not write %s\n", target.string().c_str());
        ++counts.failed;
        return;
    }
    ++counts.written;
}

void make_list(const nlohmann::json& list, const char* field, Kind kind, const fs::path& source,
               const fs::path& output, fs::file_time_type tool, Counts& counts) {
    // An absent list is allowed and counts as nothing. The test must also come before the lookup
    // below, because operator[] on a const JSON object requires the key to exist.
    if (!list.contains(field)) return;
    const auto& names = list[field];
    if (!names.is_array()) {
        std::fprintf(stderr, "placeholder sounds: \"%s\" is not a list\n", field);
        ++counts.failed;
        return;
    }
    for (const auto& entry : names) {
        if (!entry.is_string()) {
            std::fprintf(stderr, "placeholder sounds: skipping %s in \"%s\": not a path\n", entry.dump().c_str(), field);
            // One bad entry costs one failure and the rest of the list is still made.
            ++counts.failed;
            continue;
        }
        make_one(entry.get<std::string>(), kind, source, output, tool, counts);
    }
}

// Encoding and writing step for notes and tunes, called after needs_making has approved the
// target. It does the counting itself, so callers can ignore the result.
bool write_sound(const fs::path& target, const std::vector<int16_t>& samples, Counts& counts) {
    auto bytes = placeholder::encode_mp3(samples, placeholder::kSampleRate);
    if (bytes.empty() || !placeholder::write_file(target, bytes)) {
        std::fprintf(stderr, "placeholder sounds: could not write %s\n", target.string().c_str());
        ++counts.failed;
        return false;
    }
    ++counts.written;
    return true;
}

// Anything other than "flute", including a missing voice, selects the sung voice. The record must
// be a JSON object, which both callers check first.
placeholder::Voice voice_of(const nlohmann::json& record) {
    return record.value("voice", "") == "flute" ? placeholder::Voice::flute : placeholder::Voice::sung;
}

// The sounds' relative path, or empty (counted as failed) when it is unsafe; true when it needs making.
bool needs_making(const std::string& name, const fs::path& source, const fs::path& output,
                  fs::file_time_type newest, Counts& counts, fs::path& target) {
    fs::path relative = name + ".mp3";
    if (!is_safe_relative(relative)) {
        std::fprintf(stderr, "placeholder sounds: skipping \"%s\": not a relative path inside the tree\n", name.c_str());
        ++counts.failed;
        return false;
    }
    // The target is set only once the path has passed the check, and it is meant to be used only
    // when the result is true.
    target = output / relative;
    if (fs::exists(source / relative) || up_to_date(target, newest)) {
        ++counts.kept;
        return false;
    }
    return true;
}

void make_notes(const nlohmann::json& list, const fs::path& source, const fs::path& output, fs::file_time_type tool,
                Counts& counts) {
    if (!list.contains("notes")) return;
    for (const auto& entry : list["notes"]) {
        // The object test comes first because value() throws on other JSON types. The null default
        // lets a missing field fail the same type test as a mistyped one. A step written as 3.0 is
        // a float to the parser and is refused.
        if (!entry.is_object() || !entry.value("path", nlohmann::json()).is_string() ||
            !entry.value("step", nlohmann::json()).is_number_integer()) {
            std::fprintf(stderr, "placeholder sounds: skipping note %s\n", entry.dump().c_str());
            ++counts.failed;
            continue;
        }
        fs::path target;
        if (!needs_making(entry["path"].get<std::string>(), source, output, tool, counts, target)) continue;
        // Steps outside 1 to 8 are not rejected here; scale_frequency clamps them.
        const double frequency = placeholder::scale_frequency(entry["step"].get<int>());
        write_sound(target, placeholder::voice_note(frequency, voice_of(entry), 400), counts);
    }
}

void make_tunes(const nlohmann::json& list, const fs::path& source, const fs::path& output, fs::file_time_type tool,
                Counts& counts) {
    if (!list.contains("tunes")) return;
    const auto& tunes = list["tunes"];
    if (!tunes.is_object() || !tunes.value("melodies", nlohmann::json()).is_string() ||
        !tunes.value("folder", nlohmann::json()).is_string()) {
        std::fprintf(stderr, "placeholder sounds: \"tunes\" needs \"melodies\" and \"folder\"\n");
        ++counts.failed;
        return;
    }
    const fs::path description = source / tunes["melodies"].get<std::string>();
    std::ifstream in(description, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // If the description cannot be opened, melodies stays null and the check below reports it
    // together with any parse failure.
    const nlohmann::json melodies = in ? skeleton_author::author_export(text, &error) : nlohmann::json();
    if (!melodies.is_object() || !melodies.contains("animations")) {
        std::fprintf(stderr, "placeholder sounds: no melodies in %s %s\n", description.string().c_str(), error.c_str());
        ++counts.failed;
        return;
    }
    std::error_code time_error;
    // Tunes depend on the description as well as the tool, so the later of the two times is the
    // one to beat. If the description's time cannot be read, the call yields the earliest time and
    // the tool's time wins.
    const auto newest = std::max(tool, fs::last_write_time(description, time_error));
    const int note_ms = tunes.value("note_ms", 350);
    for (const auto& [song, animation] : melodies["animations"].items()) {
        fs::path target;
        // The folder and song name are joined before the path check, so a ".." in either of them
        // is refused.
        if (!needs_making(tunes["folder"].get<std::string>() + "/" + song, source, output, newest, counts, target))
            continue;
        std::vector<placeholder::timed_note> notes;
        for (const auto& key : animation.value("events", nlohmann::json::array())) {
            const std::string name = key.value("name", "");
            // Events that are not note keys are passed over silently. Only the first letter and
            // the length are tested, so "fx" also gets through: atoi gives 0 and the step is later
            // clamped to 1.
            if (name.size() < 2 || name[0] != 'f') continue;
            // Key times are in seconds: "f3" at 0.5 becomes a note at 500 ms with step 3. Rounding
            // keeps a product that lands just under a whole millisecond from losing one.
            notes.push_back({static_cast<int>(std::lround(key.value("time", 0.0) * 1000.0)), std::atoi(name.c_str() + 1)});
        }
        write_sound(target, placeholder::voice_tune(notes, voice_of(tunes), note_ms), counts);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zef-placeholder-sounds <source root> <output root>\n");
        return 2;
    }
    fs::path source = argv[1];
    fs::path output = argv[2];
    fs::path list_path = source / "res/sounds/placeholders.json";
    std::ifstream file(list_path);
    // A tree without a list is a valid input, so this exits with 0 and a build that runs the tool
    // carries on.
    if (!file) {
        std::fprintf(stderr, "placeholder sounds: no list at %s, nothing to make\n", list_path.string().c_str());
        return 0;
    }
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // test catches.
    nlohmann::json list = nlohmann::json::parse(file, nullptr, false);
    if (list.is_discarded() || !list.is_object()) {
        std::fprintf(stderr, "placeholder sounds: %s is not a JSON object\n", list_path.string().c_str());
        return 1;
    }
    Counts counts;
    fs::file_time_type tool = tool_time(argv[0]);
    // The order matters for a path named twice: the first list to write it normally leaves a
    // current file, which the later list then counts as kept.
    make_list(list, "themes", Kind::theme, source, output, tool, counts);
    make_list(list, "effects", Kind::effect, source, output, tool, counts);
    make_notes(list, source, output, tool, counts);
    make_tunes(list, source, output, tool, counts);
    std::printf("placeholder sounds: %d written, %d kept, %d failed\n", counts.written, counts.kept, counts.failed);
    // A single failure makes the exit code 1, although all the other sounds have still been
    // written.
    return counts.failed == 0 ? 0 : 1;
}
