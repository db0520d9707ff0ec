#include "levels/ants/ants_rows.h"

namespace zef {

namespace {

std::vector<std::string> meadow_sheets(bool with_berries) {
    std::vector<std::string> sheets = {"l01_atlas1", "l01_atlas2", "l01_atlas3", "ant_atlas", "ant2_atlas",
                                       "l01_pyl_atlas", "l01_pseudo_atlas1"};
    if (with_berries) sheets.push_back("l03_pseudo_atlas1");
    sheets.insert(sheets.end(), {"res.common.interface_atlas", "res.common.numbers_atlas", "zef_hand_atlas"});
    return sheets;
}

const std::vector<ants_row>& rows() {
    static const std::vector<ants_row> table = {
        {"ants01", "ants01_exit", "res.ants.l01_leveldata", "ants01b", meadow_sheets(false), "mur_stone_png", false,
         true, 9},
        {"ants03", "ants03_exit", "res.ants.l03_leveldata", "ants03b", meadow_sheets(true), "stone3_png", true,
         false, 19},
        {"ants04", "ants04_exit", "res.ants.l04_leveldata", "ants04", meadow_sheets(true), "stone3_png", true, false,
         39},
    };
    return table;
}

}  // namespace

std::optional<ants_row> ants_row_of(const std::string& id) {
    for (const auto& row : rows())
        if (row.id == id) return row;
    return std::nullopt;
}

const std::vector<std::string>& ants_level_ids() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        for (const auto& row : rows()) out.push_back(row.id);
        return out;
    }();
    return ids;
}

}  // namespace zef
