/*
 * Gathers, picture by picture, which look each frame gets, and turns that into a stamp, a list of
 * faults and a JSON report. add_real and add_drawn feed the shared records: both mark looks as
 * used, while only add_drawn makes a stamp and counts fallbacks. check_looks relies on those
 * marks, so it belongs after the last picture has been added; write then merges the stamps into
 * the picture entries. A later run gets the stamps back through read_stamps and can compare them
 * with fresh ones.
 */
#include "tools/placeholder_art/art_report.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/core/log.h"
#include "tools/placeholder_art/look_painter.h"

namespace tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// FNV-1a over the bytes, then one extra round with 0xFF as an end mark. Without the mark "ab"
// followed by "c" would hash like "a" followed by "bc"; 0xFF never occurs in valid UTF-8, so text
// cannot imitate it.
void hash_into(std::uint64_t& hash, const std::string& text) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    hash ^= 0xFF;
    hash *= 1099511628211ull;
}

// Zero-padded to 16 digits, so stamps have one length; the buffer's 17th byte holds the
// terminator.
std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

std::string as_text(const std::u32string& points) {
    std::string out;
    for (char32_t c : points) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        out += (out.empty() ? "" : " ") + std::string(code);
    }
    return out;
}

}  // namespace

ArtReport::ArtReport(fs::path source_root, const LookTable& table, Fonts& fonts)
    : source_root_(std::move(source_root)), table_(table), fonts_(fonts) {}

// Parses without exceptions: a file that is absent, malformed or not an object gives an empty map,
// and entries without a string stamp are skipped.
std::map<std::string, std::string> ArtReport::read_stamps(const fs::path& file) {
    std::map<std::string, std::string> stamps;
    std::ifstream in(file, std::ios::binary);
    if (!in) return stamps;
    std::stringstream text;
    text << in.rdbuf();
    const json data = json::parse(text.str(), nullptr, false);
    if (data.is_discarded() || !data.is_object()) return stamps;
    // Kept in a named variable because items() only refers to the value it walks.
    const json pictures = data.value("pictures", json::object());
    for (const auto& [path, entry] : pictures.items()) {
        if (entry.is_object() && entry.value("stamp", json()).is_string()) stamps[path] = entry["stamp"];
    }
    return stamps;
}

// The key that the look table is searched with: the naming file's path below res, without its
// extension. <root>/res/maps/town.json gives "maps/town".
std::string ArtReport::sheet_of(const Picture& picture) const {
    return picture.named_by.lexically_relative(source_root_ / "res").replace_extension().generic_string();
}

// The set drops repeats, and the vector keeps the faults in the order they were first found.
void ArtReport::fault(const std::string& text) {
    if (seen_faults_.insert(text).second) faults_.push_back(text);
}

void ArtReport::add_real(const Picture& picture) {
    const std::string sheet = sheet_of(picture);
    pictures_[picture.path] = {{"sheet", sheet}, {"real", true}};
    for (const auto& frame : picture.frames) {
        chosen_[picture.path][frame.name] = "real";
        // A look for a frame that a real picture covers is still the look of that frame.
        if (const auto match = table_.find(sheet, frame.name)) used_.insert(match->look);
    }
}

// The result has one entry per frame at the same index, empty where no look matches. The stamp
// covers the picture's size, each frame's name and box, and the matched look's whole JSON, so a
// change in any of them gives another stamp. Frame order counts too, since the hash runs through
// them in sequence.
std::vector<std::optional<LookMatch>> ArtReport::add_drawn(const Picture& picture) {
    const std::string sheet = sheet_of(picture);
    std::vector<std::optional<LookMatch>> looks;
    json by_look = json::object();
    json fallback = json::array();
    std::uint64_t hash = 1469598103934665603ull;
    hash_into(hash, std::to_string(picture.width) + "x" + std::to_string(picture.height));
    for (const auto& frame : picture.frames) {
        auto match = table_.find(sheet, frame.name);
        hash_into(hash, frame.name + " " + std::to_string(frame.x) + " " + std::to_string(frame.y) + " " +
                            std::to_string(frame.width) + " " + std::to_string(frame.height));
        if (match) {
            const Look& look = *match->look;
            // Looks are remembered by address, which check_looks compares with the addresses in
            // the same table.
            used_.insert(&look);
            hash_into(hash, look.data.dump() + match->star);
            by_look[look.name].push_back(frame.name);
            chosen_[picture.path][frame.name] = look.name;
            std::string words;
            // Only words that depend on the frame are checked here; a button's own glyph is the
            // same for each frame and is left to check_looks, and it takes precedence over the
            // button's text.
            if (look.kind == "text") {
                words = LookPainter::text_of(*match, frame.name);
            } else if (look.kind == "button" && !look.data.contains("glyph") && look.data.contains("text")) {
                words = LookPainter::fill_in(look.data.value("text", std::string()), *match, frame.name);
            }
            // A text look with no words still goes in, so that check_glyphs reports it; a button
            // without words is passed over.
            if (!words.empty() || look.kind == "text") {
                check_glyphs(look, needs_cjk(words) ? "cjk" : "latin", words, "frame \"" + frame.name + "\"");
            }
        } else {
            fallback.push_back(frame.name);
            chosen_[picture.path][frame.name] = "";
            ++fallbacks_;
        }
        looks.push_back(std::move(match));
    }
    // The fonts and the palette are shared by every look.
    hash_into(hash, table_.font("figure") + table_.font("latin") + table_.font("cjk"));
    stamps_[picture.path] = hex(hash);
    pictures_[picture.path] = {{"sheet", sheet}, {"looks", by_look}, {"fallback", fallback}};
    return looks;
}

// Empty for a picture that is unknown, real or forgotten.
std::string ArtReport::stamp(const std::string& picture_path) const {
    const auto found = stamps_.find(picture_path);
    return found == stamps_.end() ? std::string() : found->second;
}

// Leaves the picture's entry in the report but without a stamp, so read_stamps will not return one
// for it. It has to come before write to have that effect.
void ArtReport::forget_stamp(const std::string& picture_path) { stamps_.erase(picture_path); }

void ArtReport::check_glyphs(const Look& look, const std::string& role, const std::string& text,
                             const std::string& what) {
    if (text.empty()) {
        fault("look \"" + look.name + "\": " + what + " names no glyph");
        return;
    }
    const auto lacking = fonts_.missing(role, text);
    if (!lacking.empty()) {
        fault("look \"" + look.name + "\": " + what + " \"" + text + "\" has " + as_text(lacking) +
              ", which the " + role + " font lacks");
    }
}

// Checks what does not depend on a frame. A button needs one of glyph, text or known symbol, tried
// in that order.
void ArtReport::check_looks() {
    for (const auto& look : table_.looks()) {
        if (!used_.count(&look)) fault("look \"" + look.name + "\" matches no frame");
        const json& data = look.data;
        if (look.kind == "figure") {
            check_glyphs(look, "figure", data.value("glyph", std::string()), "glyph");
            if (data.contains("over") && data["over"].is_object()) {
                check_glyphs(look, "figure", data["over"].value("glyph", std::string()), "glyph over it");
            }
        } else if (look.kind == "button") {
            const std::string symbol = data.value("symbol", std::string());
            if (data.contains("glyph")) {
                check_glyphs(look, "figure", data.value("glyph", std::string()), "symbol glyph");
            } else if (!data.contains("text") && !LookPainter::known_symbol(symbol)) {
                fault("look \"" + look.name + "\": \"" + symbol + "\" is no symbol, and no glyph or text is given");
            }
        } else if (look.kind != "text" && look.kind != "scenery") {
            fault("look \"" + look.name + "\": no kind \"" + look.kind + "\"");
        }
    }
}

std::string ArtReport::look_of(const std::string& picture_path, const std::string& frame) const {
    const auto picture = chosen_.find(picture_path);
    if (picture == chosen_.end()) return "";
    const auto found = picture->second.find(frame);
    return found == picture->second.end() ? std::string() : found->second;
}

// Writes beside the target and renames, so a failed write leaves the earlier report in place. A
// folder that cannot be made shows up as a failed stream.
void ArtReport::write(const fs::path& file, double seconds) const {
    json pictures = pictures_;
    for (const auto& [path, stamp] : stamps_) pictures[path]["stamp"] = stamp;
    const json data = {{"seconds", seconds}, {"faults", faults_}, {"pictures", pictures}};
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    fs::path part = file;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary);
        out << data.dump(1) << "\n";
        if (!out) {
            engine::log_line("zef-placeholder-art: " + file.string() + ": cannot be written");
            return;
        }
    }
    fs::rename(part, file, error);
    if (error) engine::log_line("zef-placeholder-art: " + file.string() + ": cannot be written: " + error.message());
}

}  // namespace tools
