// Every scene of the game, by its id.
#include "game/scenes.h"

#include "engine/scene/scene.h"
#include "frame/main.h"
#include "frame/transitionscreen.h"
#include "levels/ants/ants_level.h"
#include "levels/ants/crab_level.h"
#include "levels/crane/crane_level.h"
#include "levels/run/run_level.h"
#include "levels/home/home_level.h"
#include "levels/labyrinth/labyrinth.h"
#include "levels/birds/birds01.h"
#include "levels/music/music01.h"
#include "menus/help.h"
#include "menus/kadr.h"
#include "menus/map.h"
#include "menus/shop.h"
#include "menus/soon.h"

namespace zef {

namespace {

// Each factory builds a new scene object when it is called, so registering costs no scene. The
// menus pass no picture function, unlike the levels below.
void register_menus(engine::SceneManager& scenes) {
    scenes.registerScene("help", [] { return std::make_unique<help>(); });
    scenes.registerScene("map", [] { return std::make_unique<map>(); });
    scenes.registerScene("kadr", [] { return std::make_unique<kadr>(); });
    scenes.registerScene("soon", [] { return std::make_unique<soon>(); });
    scenes.registerScene("shop", [] { return std::make_unique<shop>(); });
    scenes.registerScene("transitionscreen", [] { return std::make_unique<transitionscreen>(); });
}

// Each level family registers its own level ids here.
void register_levels(engine::SceneManager& scenes) {
    for (const auto& id : ants_level_ids()) {
        // The row is copied, and the lambdas copy it again, because they are called long after
        // this loop has ended.
        const ants_row row = *ants_row_of(id);
        auto pictures = [row] { return ants_level_pictures(row); };
        // The crab flag picks the class; both classes take the same row and share one picture
        // function.
        if (row.crab) scenes.registerScene(id, [row] { return std::make_unique<crab_level>(row); }, pictures);
        else scenes.registerScene(id, [row] { return std::make_unique<ants_level>(row); }, pictures);
    }
    // Capturing `row` by name copies the row, not the loop's reference, so both lambdas own their
    // data.
    for (const auto& row : run_levels())
        scenes.registerScene(
            row.id, [row] { return std::make_unique<run_level>(row); }, [row] { return run_level_pictures(row); });
    scenes.registerScene(
        "home01", [] { return std::make_unique<home::home_level>(home::home01_config()); }, home::home_level::pictures);
    register_labyrinths(scenes);
    scenes.registerScene("birds01", [] { return std::make_unique<birds01>(); }, birds01::pictures);
    scenes.registerScene("music01", [] { return std::make_unique<music01>(); }, music01::pictures);
    scenes.registerScene(crane_level::kId, [] { return std::make_unique<crane_level>(); }, crane_level::pictures);
}

}  // namespace

// Ids share one table, so a menu and a level must not use the same one.
void register_scenes(engine::SceneManager& scenes) {
    register_menus(scenes);
    register_levels(scenes);
}

const std::vector<std::string>& level_ids() {
    // Built at the first call and kept for the whole run, so the returned reference stays valid.
    // The list is separate from the registrations above: a new level has to be entered in both,
    // and its place here is its place in the order.
    static const std::vector<std::string> ids = {"home01", "ants01", "lab01",  "run01",  "birds01", "lab02",
                                                 "run02",  "music01", "ants02", "kran01", "ants03",  "ants04",
                                                 "lab03",  "lab04",  "lab05",  "lab06"};
    return ids;
}

}  // namespace zef
