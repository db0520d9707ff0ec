#pragma once
// Small helpers for reading JSON data the way the game's data is meant: null counts as absent, and
// where a record is expected an empty list reads as an empty record (and the other way round),
// since some writers cannot tell the two apart.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

struct JsonParse {
    nlohmann::json value;  // discarded when the text does not decode
    std::string error;     // empty when it does

    bool ok() const { return error.empty(); }
};

// How deep records and lists may nest in a text that parse_json accepts.
inline constexpr int kMaxJsonDepth = 64;

// Decodes a whole text; never throws. A text nested deeper than kMaxJsonDepth does not decode.
JsonParse parse_json(std::string_view text);

// Encodes a value compactly; never throws (text that is not UTF-8 is replaced).
std::string dump_json(const nlohmann::json& value);

// Null, or no value at all.
bool is_absent(const nlohmann::json* value);

// An object, or an empty array.
bool is_record(const nlohmann::json& value);

// An array, or an empty object.
bool is_list(const nlohmann::json& value);

// An object or an array: something that holds fields or entries.
bool is_table(const nlohmann::json& value);

// The value at `key` of a record; null when `record` is not an object or the key is missing or null.
const nlohmann::json* field(const nlohmann::json& record, std::string_view key);
nlohmann::json* field(nlohmann::json& record, std::string_view key);

// The number at `key` of a record; `fallback` when there is no such field or it holds no number.
double number_or(const nlohmann::json& record, std::string_view key, double fallback);

// The text at `key` of a record; an empty text when there is no such field or it holds no text.
std::string text_or_empty(const nlohmann::json& record, std::string_view key);

}  // namespace engine
