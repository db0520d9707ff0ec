/*
 * Loads the table of looks from JSON and picks the entry that fits a sheet and frame name, with
 * the colour arithmetic used on the results. Loading keeps the entries in file order, and a lookup
 * walks them in that order through a recursive wildcard matcher, so order decides between entries
 * that both fit. A match points into the table's own list, so the table must outlive it. Colours
 * given as text go through the palette first and are read as hex digits only after that.
 */
#include "tools/placeholder_art/looks.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"

namespace tools {

using nlohmann::json;

namespace {

void report(const std::string& what) { engine::log_line("zef-placeholder-art: " + what); }

// `star`, when given, receives what the first wildcard of the pattern matched.
bool match_from(const std::string& p, std::size_t pi, const std::string& t, std::size_t ti,
                std::string* star) {
    while (pi < p.size()) {
        if (p[pi] == '*') {
            // Tries the longest run first and gives back one character at a time. "a*_*" on
            // "a_b_c" fails with ends 5 and 4 and fits at 3, so `star` becomes "_b". The recursive
            // call gets no `star`, since only the first wildcard is reported.
            for (std::size_t end = t.size() + 1; end-- > ti;) {
                if (match_from(p, pi + 1, t, end, nullptr)) {
                    if (star) *star = t.substr(ti, end - ti);
                    return true;
                }
            }
            return false;
        }
        if (ti >= t.size() || (p[pi] != '?' && p[pi] != t[ti])) return false;
        if (p[pi] == '?' && star) {
            // Runs of "?" count as one wildcard.
            std::size_t run = 0;
            while (pi + run < p.size() && p[pi + run] == '?') ++run;
            // The rest of the pattern is tested before `star` is written, so a failed match leaves
            // the caller's string alone.
            if (ti + run > t.size() || !match_from(p, pi + run, t, ti + run, nullptr)) return false;
            *star = t.substr(ti, run);
            // Cleared so that a later wildcard cannot overwrite the text just captured.
            star = nullptr;
            pi += run;
            ti += run;
            continue;
        }
        ++pi;
        ++ti;
    }
    return ti == t.size();
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The clamp comes before the cast, because a value such as 260 would otherwise wrap round to 4.
Uint8 channel(double value) { return static_cast<Uint8>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

std::optional<Colour> parse_colour(const std::string& text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    Uint8 bytes[4] = {0, 0, 0, 255};
    // Each pass reads one pair of digits: "#ff8000" gives 255, 128 and 0 at i = 0, 2 and 4. Seven
    // characters never reach the fourth byte, which stays at 255, opaque.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hex_digit(text[i + 1]);
        const int lo = hex_digit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i / 2] = static_cast<Uint8>(hi * 16 + lo);
    }
    return Colour{bytes[0], bytes[1], bytes[2], bytes[3]};
}

// The sign of `amount` picks black or white and its size says how far to go: a channel of 100
// becomes 178 at 0.5 and 50 at -0.5. Alpha is kept.
Colour shade(Colour colour, double amount) {
    const double target = amount < 0 ? 0.0 : 255.0;
    const double t = std::fabs(amount);
    auto move = [&](Uint8 c) { return channel(c + (target - c) * t); };
    return {move(colour.r), move(colour.g), move(colour.b), colour.a};
}

Colour mix(Colour a, Colour b, double t) {
    auto m = [t](Uint8 x, Uint8 y) { return channel(x + (y - x) * t); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

Colour with_alpha(Colour colour, double alpha) {
    colour.a = channel(colour.a * alpha);
    return colour;
}

bool pattern_matches(const std::string& pattern, const std::string& text, std::string* star) {
    return match_from(pattern, 0, text, 0, star);
}

LookTable LookTable::load(const std::filesystem::path& file) {
    LookTable table;
    std::ifstream in(file, std::ios::binary);
    if (!in) return table;
    std::stringstream text;
    text << in.rdbuf();
    const json data = json::parse(text.str(), nullptr, false);
    if (data.is_discarded() || !data.is_object()) {
        report(file.string() + ": malformed JSON; every frame is drawn as a named box");
        return table;
    }
    // Held in a local because items() only refers to the object it walks.
    const json palette = data.value("palette", json::object());
    for (const auto& [name, value] : palette.items()) {
        const auto colour = value.is_string() ? parse_colour(value.get<std::string>()) : std::nullopt;
        if (colour) {
            table.palette_[name] = *colour;
        } else {
            report(file.string() + ": palette colour \"" + name + "\" is not \"#rrggbb\"");
        }
    }
    const json fonts = data.value("fonts", json::object());
    for (const auto& [role, path] : fonts.items()) {
        if (path.is_string()) table.fonts_[role] = path.get<std::string>();
    }
    for (const auto& area : data.value("complete", json::array())) {
        if (area.is_string()) table.complete_.push_back(area.get<std::string>());
    }
    const json looks = data.value("looks", json::array());
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const json& entry = looks[i];
        // A missing key yields null, which is no string, so the get calls below cannot throw. The
        // object test must come first, since value() throws on other types.
        const bool sound = entry.is_object() && entry.value("sheet", json()).is_string() &&
                           entry.value("frame", json()).is_string() &&
                           entry.value("kind", json()).is_string();
        if (!sound) {
            report(file.string() + ": look " + std::to_string(i + 1) +
                   " has no \"sheet\", \"frame\" and \"kind\", left out");
            continue;
        }
        Look look;
        look.sheet = entry["sheet"].get<std::string>();
        look.frame = entry["frame"].get<std::string>();
        look.kind = entry["kind"].get<std::string>();
        look.name = look.sheet + " : " + look.frame;
        look.data = entry;
        table.looks_.push_back(std::move(look));
    }
    return table;
}

std::optional<LookMatch> LookTable::find(const std::string& sheet, const std::string& frame) const {
    for (const auto& look : looks_) {
        std::string star;
        // Only the frame pattern fills `star`; it stays empty when that pattern has no wildcard.
        if (pattern_matches(look.sheet, sheet) && pattern_matches(look.frame, frame, &star)) {
            return LookMatch{&look, star};
        }
    }
    return std::nullopt;
}

Colour LookTable::colour(const json& value, Colour fallback) const {
    if (!value.is_string()) return fallback;
    const std::string text = value.get<std::string>();
    if (const auto found = palette_.find(text); found != palette_.end()) return found->second;
    return parse_colour(text).value_or(fallback);
}

std::string LookTable::font(const std::string& role) const {
    const auto found = fonts_.find(role);
    return found == fonts_.end() ? std::string() : found->second;
}

}  // namespace tools
