#pragma once
// Parameter records and list helpers shared by every service.
//
// `check_required_params` and `set_default_params` stop the calling operation by throwing
// ParamsError, whose what() is the message: "Arguments must be table type!" or "No param <name>!".
// A record or list is a JSON object or array; an empty array counts as an empty record and the
// other way round. Null counts as absent; false counts as present.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/random.h"

namespace zef {

class ParamsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ParamsError when `params` is not a record or list, or when one of `names` (checked in
// order) has no value in it.
void check_required_params(const nlohmann::json& params, const std::vector<std::string>& names);

// Fills every field missing from `params` with a copy of the default, descending into nested
// records and into lists by position (a shorter list gains the missing entries at its end).
// Throws ParamsError when either argument is not a record or list, or when `params` holds
// something else where the default is a record or list; `params` is then left unchanged.
nlohmann::json& set_default_params(nlohmann::json& params, const nlohmann::json& defaults);

// Removes every entry equal to `value`; the others keep their order.
template <class T, class V>
std::vector<T>& find_and_remove(std::vector<T>& list, const V& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
    return list;
}

// Shuffles in place (Fisher-Yates): for i from n down to 2, swaps entry i with an entry k drawn
// from 1 to i.
template <class T>
std::vector<T>& quickshuffle(std::vector<T>& list, engine::Random& random) {
    for (std::size_t i = list.size(); i >= 2; --i) {
        const auto k = static_cast<std::size_t>(random.integer(1, static_cast<int>(i)));
        using std::swap;
        swap(list[i - 1], list[k - 1]);
    }
    return list;
}

}  // namespace zef
