#include "engine/data/json.h"

#include <utility>

namespace engine {

using nlohmann::json;

JsonParse parse_json(std::string_view text) {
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

}  // namespace engine
