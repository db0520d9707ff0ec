#include "engine/data/json.h"

#include <utility>

namespace engine {

using nlohmann::json;

JsonParse parse_json(std::string_view text) {
    // The parser itself keeps no stack, but copying, comparing and writing a value recurse: a value
    // nested past the limit is dropped while it is read and the whole text is refused.
    bool too_deep = false;
    const json::parser_callback_t limit = [&too_deep](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth) {
            too_deep = true;
            return false;
        }
        return !too_deep;
    };
    try {
        json value = json::parse(text, limit);
        if (too_deep) {
            return {json(json::value_t::discarded),
                    "values are nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
        }
        return {std::move(value), {}};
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
