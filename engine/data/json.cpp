#include "engine/data/json.h"

#include <utility>

namespace engine {

using nlohmann::json;

namespace {

// True when the text's records and lists nest deeper than `limit`, counting only brackets outside
// strings. A text that does not decode may be counted wrongly; it is refused anyway.
bool nestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > limit) return true;
                break;
            case ']':
            case '}': --depth; break;
            default: break;
        }
    }
    return false;
}

}  // namespace

JsonParse parse_json(std::string_view text) {
    // The parser itself keeps no stack, but copying, comparing and writing a value recurse: a text
    // nested past the limit is refused before it is read (counted apart: the parser reads about
    // twice as slowly when it reports each value as it goes).
    if (nestsDeeperThan(text, kMaxJsonDepth)) {
        return {json(json::value_t::discarded),
                "values are nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
    }
    try {
        return {json::parse(text), {}};
    } catch (const json::exception& error) {
        return {json(json::value_t::discarded), error.what()};
    }
}

std::string dump_json(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool is_absent(const json* value) {
    return value == nullptr || value->is_null();
}

bool is_record(const json& value) {
    return value.is_object() || (value.is_array() && value.empty());
}

bool is_list(const json& value) {
    return value.is_array() || (value.is_object() && value.empty());
}

bool is_table(const json& value) {
    return value.is_object() || value.is_array();
}

const json* field(const json& record, std::string_view key) {
    if (!record.is_object()) {
        return nullptr;
    }
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

json* field(json& record, std::string_view key) {
    return const_cast<json*>(field(std::as_const(record), key));
}

double number_or(const json& record, std::string_view key, double fallback) {
    const json* v = field(record, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

std::string text_or_empty(const json& record, std::string_view key) {
    const json* v = field(record, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace engine
