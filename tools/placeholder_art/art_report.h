#pragma once
// What the generator did with every picture: per picture, its frames by the look that drew them
// and the frames that fell back to a named box; the looks that match no frame or name a glyph their
// font lacks. Written as art-report.json beside the resources; it also keeps, per picture, a stamp
// of its frames' looks, so a changed look redraws only the pictures it draws.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/placeholder_art/fonts.h"
#include "tools/placeholder_art/looks.h"
#include "tools/placeholder_art/picture_list.h"

namespace tools {

class ArtReport {
public:
    ArtReport(std::filesystem::path source_root, const LookTable& table, Fonts& fonts);

    // The stamps of a report written before; empty when there is none.
    static std::map<std::string, std::string> read_stamps(const std::filesystem::path& file);

    void add_real(const Picture& picture);
    // Chooses the look of each frame, in the picture's order, and notes it.
    std::vector<std::optional<LookMatch>> add_drawn(const Picture& picture);
    std::string stamp(const std::string& picture_path) const;
    void forget_stamp(const std::string& picture_path);
    // Notes the looks that match no frame and the glyphs the fonts lack.
    void check_looks();
    void write(const std::filesystem::path& file, double seconds) const;

    // The look's name for a frame of a picture, "" for a named box, "real" for a real picture.
    std::string look_of(const std::string& picture_path, const std::string& frame) const;
    int fallback_count() const { return fallbacks_; }
    const std::vector<std::string>& faults() const { return faults_; }

private:
    std::string sheet_of(const Picture& picture) const;
    void fault(const std::string& text);
    void check_glyphs(const Look& look, const std::string& role, const std::string& text, const std::string& what);

    std::filesystem::path source_root_;
    const LookTable& table_;
    Fonts& fonts_;
    nlohmann::json pictures_ = nlohmann::json::object();
    std::map<std::string, std::string> stamps_;
    std::map<std::string, std::map<std::string, std::string>> chosen_;
    std::set<const Look*> used_;
    std::vector<std::string> faults_;
    std::set<std::string> seen_faults_;
    int fallbacks_ = 0;
};

}  // namespace tools
