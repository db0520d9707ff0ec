// zef-skeleton-author: writes skeletal-animation exports from short descriptions.
//   zef-skeleton-author DESCRIPTION OUT.json
//   zef-skeleton-author SOURCE_FOLDER OUT_FOLDER   every SOURCE_FOLDER/**/NAME.skel becomes
//                                                  OUT_FOLDER/**/NAME.json
// Each export is read back with the engine's reader before it counts as written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/skeleton/skeleton_data.h"
#include "skeleton_author.h"

namespace fs = std::filesystem;

namespace {

bool author_checked(const fs::path& in, const fs::path& out) {
    std::string error;
    if (!skeleton_author::author_file(in, out, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    std::ifstream file(out);
    nlohmann::json json = nlohmann::json::parse(file, nullptr, false);
    if (!engine::SkeletonData::read_json(json, &error)) {
        std::fprintf(stderr, "%s: %s\n", in.string().c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zef-skeleton-author DESCRIPTION OUT.json | SOURCE_FOLDER OUT_FOLDER\n");
        return 2;
    }
    fs::path in = argv[1], out = argv[2];
    if (!fs::is_directory(in)) return author_checked(in, out) ? 0 : 1;
    bool ok = true;
    for (const auto& entry : fs::recursive_directory_iterator(in)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".skel") continue;
        fs::path target = out / fs::relative(entry.path(), in);
        target.replace_extension(".json");
        ok = author_checked(entry.path(), target) && ok;
    }
    return ok ? 0 : 1;
}
