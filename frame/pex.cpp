/*
 * Turns the text of an emitter file into a flat JSON record with a small tolerant scanner instead
 * of a full XML parser. load reads the file and gives the text to parse; read_tags splits it into
 * opening tags with their attributes, and store writes each tag into the record under the names
 * that key_for builds. Nesting is ignored, so two elements of the same name share their keys and
 * the later one wins. Once all tags are stored, parse settles the life span and texture keys.
 */
#include "frame/pex.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace zef::pex {

namespace {

struct Attribute {
    std::string name;
    std::string value;
};

struct Tag {
    std::string name;
    std::vector<Attribute> attributes;
};

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ':'; }

bool is_attribute_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '_' || c == '-' || c == '.';
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads name="value" pairs (either quote) from the inside of a tag. Text that is not such a pair
// is passed over.
std::vector<Attribute> read_attributes(std::string_view text) {
    std::vector<Attribute> attributes;
    size_t i = 0;
    while (i < text.size()) {
        if (!is_attribute_char(text[i])) {
            ++i;
            continue;
        }
        size_t name_start = i;
        while (i < text.size() && is_attribute_char(text[i])) ++i;
        std::string name(text.substr(name_start, i - name_start));
        while (i < text.size() && is_space(text[i])) ++i;
        // A word without "=" is dropped and scanning resumes at the character where this stopped.
        // The name took at least one character, so the loop still moves forward.
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) continue;
        char quote = text[i++];
        size_t close = text.find(quote, i);
        // With no closing quote the rest of the tag cannot be split reliably, so the pairs read so
        // far are the result.
        if (close == std::string_view::npos) break;
        attributes.push_back({std::move(name), std::string(text.substr(i, close - i))});
        i = close + 1;
    }
    return attributes;
}

// The position of the first ">" from `from` on that stands outside quotes: the end of a tag.
size_t tag_end(std::string_view text, size_t from) {
    char quote = 0;
    for (size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// The position just behind a declaration or comment that opens at `start`, or npos.
size_t skip_markup(std::string_view text, size_t start) {
    std::string_view rest = text.substr(start);
    std::string_view closer = rest.starts_with("<!--") ? "-->" : rest.starts_with("<?") ? "?>" : ">";
    // Searching from start + 2 keeps the opener's own "?" from counting as part of the closer, as
    // it would in "<?>".
    size_t close = text.find(closer, start + 2);
    return close == std::string_view::npos ? close : close + closer.size();
}

// Every opening tag of the text, closing tags left out, declarations and comments passed over.
std::vector<Tag> read_tags(std::string_view text) {
    std::vector<Tag> tags;
    size_t i = text.find('<');
    while (i != std::string_view::npos && i + 1 < text.size()) {
        char next = text[i + 1];
        if (next == '?' || next == '!') {
            size_t behind = skip_markup(text, i);
            if (behind == std::string_view::npos) break;
            i = text.find('<', behind);
            continue;
        }
        bool closing = next == '/';
        size_t name_start = i + (closing ? 2 : 1);
        size_t name_end = name_start;
        while (name_end < text.size() && is_name_char(text[name_end])) ++name_end;
        // A "<" with no name behind it is stray text; scanning goes on at the next "<".
        if (name_end == name_start) {
            i = text.find('<', i + 1);
            continue;
        }
        size_t end = tag_end(text, name_end);
        // A tag that never closes ends the scan, and the tags before it are kept.
        if (end == std::string_view::npos) break;
        if (!closing) {
            // For a self-closing tag this text ends in "/", which read_attributes passes over
            // because it is no attribute character.
            std::string_view inside = text.substr(name_end, end - name_end);
            tags.push_back({std::string(text.substr(name_start, name_end - name_start)), read_attributes(inside)});
        }
        i = text.find('<', end + 1);
    }
    return tags;
}

// Accepts a number only when it fills the whole text apart from surrounding spaces: " +1.5 " gives
// 1.5, "12px" gives nullopt. The spaces and the plus sign are cut first because std::from_chars
// takes neither. It does parse "inf" and "nan", so the isfinite test turns those away.
std::optional<double> to_number(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Builds the flat key by joining both names and raising the attribute's first letter. For
// startColor and red, element.size() is 10, so key[10] turns from "r" to "R". The attribute must
// not be empty; read_attributes yields names of at least one character.
std::string key_for(const std::string& element, const std::string& attribute) {
    if (attribute == "value") return element;
    if (attribute == "x" || attribute == "y") return element + attribute;
    std::string key = element + attribute;
    key[element.size()] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[element.size()])));
    return key;
}

// Apart from the texture name, only numeric attributes reach the record, so every other key holds
// a double. Attributes that are not numbers are dropped without a message, as are those of the
// root element and any named "data".
void store(nlohmann::json& record, const Tag& tag) {
    if (tag.name == "particleEmitterConfig") return;
    for (const auto& attribute : tag.attributes) {
        if (tag.name == "texture") {
            if (attribute.name == "name") record["textureName"] = attribute.value;
            continue;
        }
        if (attribute.name == "data") continue;
        if (auto number = to_number(attribute.value)) record[key_for(tag.name, attribute.name)] = *number;
    }
}

nlohmann::json parse(std::string_view text, const std::optional<std::string>& texture) {
    nlohmann::json record = nlohmann::json::object();
    for (const auto& tag : read_tags(text)) store(record, tag);
    if (record.contains("particleLifeSpan")) {
        // The get cannot fail on type, since store writes this key only as a number. The zero is
        // replaced before the copy so that both spellings hold 1.
        if (record["particleLifeSpan"].get<double>() == 0.0) record["particleLifeSpan"] = 1.0;
        record["particleLifespan"] = record["particleLifeSpan"];
    }
    if (texture) {
        record["textureFileName"] = *texture;
    } else if (record.contains("textureName")) {
        record["textureFileName"] = record["textureName"];
    }
    return record;
}

}  // namespace

std::optional<nlohmann::json> load(const std::filesystem::path& resource_folder, const std::string& path,
                                   const std::optional<std::string>& texture) {
    std::error_code error;
    std::filesystem::path file = resource_folder / path;
    std::ifstream in;
    // The error_code form reports a failed lookup as false instead of throwing, and a directory is
    // refused here rather than opened as a stream.
    if (std::filesystem::is_regular_file(file, error)) in.open(file, std::ios::binary);
    if (!in.is_open()) {
        engine::log_line(path + " not found");
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file is not a failure: it gives an empty record, plus textureFileName when a
    // texture was passed.
    return parse(text.str(), texture);
}

}  // namespace zef::pex
