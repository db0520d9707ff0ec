#pragma once
// Test fixtures of skeletal animations, written with the authoring tool from short descriptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/skeleton/skeleton.h"
#include "skeleton_author.h"

namespace skeleton_test {

// The skeleton data of the description; null (with a test failure) when it does not author or read.
inline std::shared_ptr<engine::SkeletonData> authored(std::string_view description) {
    std::string error;
    nlohmann::json json = skeleton_author::author_export(description, &error);
    if (json.is_null()) {
        ADD_FAILURE() << "authoring failed: " << error;
        return nullptr;
    }
    auto data = engine::SkeletonData::read_json(json, &error);
    if (!data) ADD_FAILURE() << "reading failed: " << error;
    return data;
}

}  // namespace skeleton_test
