/*
 * Checks and completes parameter tables by recursion. set_default_params hands a copy to merge,
 * which picks merge_record or merge_list by the kind of the defaults, and both call merge again
 * for nested tables. A non-null value in the caller's table wins over its default, and a mismatch
 * at any depth throws out of the whole call.
 */
#include "frame/params.h"

#include "engine/data/json.h"

namespace zef {

using nlohmann::json;

namespace {

const char* const kNotTables = "Arguments must be table type!";

void require_tables(const json& params, const json& defaults) {
    if (!engine::is_table(params) || !engine::is_table(defaults)) {
        throw ParamsError(kNotTables);
    }
}

void merge(json& params, const json& defaults);

void merge_record(json& params, const json& defaults) {
    if (params.is_array()) {
        if (!params.empty()) {
            throw ParamsError(kNotTables);
        }
        params = json::object();
    }
    for (const auto& [key, value] : defaults.items()) {
        // Skipped before params[key] is touched, because that lookup would create a null entry for
        // a field that has no default.
        if (value.is_null()) {
            continue;
        }
        // Indexing adds a missing key as null, so missing and null fields both take the default
        // below.
        json& current = params[key];
        if (current.is_null()) {
            current = value;
        } else if (engine::is_table(value)) {
            merge(current, value);
        }
    }
}

void merge_list(json& params, const json& defaults) {
    if (params.is_object()) {
        if (!params.empty()) {
            throw ParamsError(kNotTables);
        }
        params = json::array();
    }
    // By position: [1, null] with defaults [5, 6, 7] becomes [1, 6, 7].
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        if (i >= params.size()) {
            params.push_back(defaults[i]);
        } else if (params[i].is_null()) {
            params[i] = defaults[i];
        } else if (engine::is_table(defaults[i])) {
            merge(params[i], defaults[i]);
        }
    }
}

void merge(json& params, const json& defaults) {
    require_tables(params, defaults);
    // Returning before the kinds are compared lets an empty default, {} or [], accept a filled
    // table of either kind.
    if (defaults.empty()) {
        return;
    }
    if (defaults.is_object()) {
        merge_record(params, defaults);
    } else {
        merge_list(params, defaults);
    }
}

}  // namespace

void check_required_params(const json& params, const std::vector<std::string>& names) {
    if (!engine::is_table(params)) {
        throw ParamsError(kNotTables);
    }
    for (const std::string& name : names) {
        if (engine::is_absent(engine::field(params, name))) {
            throw ParamsError("No param " + name + "!");
        }
    }
}

json& set_default_params(json& params, const json& defaults) {
    require_tables(params, defaults);
    // Merging into a copy keeps the caller's table whole when a mismatch deep inside throws after
    // some fields are filled.
    json merged = params;
    merge(merged, defaults);
    params = std::move(merged);
    return params;
}

}  // namespace zef
