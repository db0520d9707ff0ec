#pragma once
// The contact sheet: every frame of every picture, small, in a grid, with its sheet, its name and
// the look that drew it (a red mark for a named box), for reviewing the art at a glance.
#include <filesystem>
#include <vector>

#include "tools/placeholder_art/art_report.h"
#include "tools/placeholder_art/picture_list.h"

namespace tools {

// Reads each picture from the source root when it is real there, else from the output root.
// Returns false (and logs why) when the sheet could not be written.
bool write_gallery(const std::filesystem::path& file, const std::filesystem::path& source_root,
                   const std::filesystem::path& output_root, const std::vector<Picture>& pictures,
                   const ArtReport& report);

}  // namespace tools
