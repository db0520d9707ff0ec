#pragma once
// imghelper: pictures by frame name, buttons, placement and motion helpers, numbers drawn from
// digit frames, and the generic layout builder. Every scene reaches it as gb().ih.
//
// Pictures come from data modules of two kinds: a packed sheet (a descriptor with "sheet" and
// "frameIndex", and a PNG beside it) or an image list ({"images": {"<frame>": ["<file>", w, h]}}).
// A scene collects the modules it needs into a sheet_list once and then asks for pictures by frame
// name; the first entry of the list that holds the name supplies the picture.
//
// An image made from a sheet frame carries props()["frame_name"]; a file image carries
// props()["filepath"] (and props()["frame_name"] as well when it was found by name in an image
// list). The tools and tests find pictures by these props.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"
#include "engine/display/image.h"
#include "engine/input/events.h"
#include "frame/skeleton_bridge.h"

namespace zef {

// --- Sheets --------------------------------------------------------------------------------------

// One module asked of collectSheets: either `text`, a module name relative to the base folder given
// with the list, or `atlas`, a full module name, with `image` the sheet picture (filled in by
// collectSheets when it is missing).
struct sheet_request {
    std::string text{};
    std::string atlas{};
    std::optional<std::string> image{};
};

// One entry of a sheet_list: an image list record (it has "images"), or a packed sheet with its
// descriptor. An entry with neither holds nothing.
struct sheet_entry {
    std::shared_ptr<nlohmann::json> image_list{};
    engine::ImageSheetPtr sheet{};
    std::shared_ptr<nlohmann::json> sheet_info{};
    std::string module{};  // the data module it was read from, for log lines

    // An entry for an image list written in code.
    static sheet_entry from_images(nlohmann::json record);
    bool is_image_list() const;
};

using sheet_list = std::vector<sheet_entry>;

// The descriptor's "sheet" record.
const nlohmann::json& getSheet(const nlohmann::json& sheet_info);
// The frame's position in the descriptor (counted from 1), or nothing when it lacks the name.
std::optional<int> getFrameIndex(const nlohmann::json& sheet_info, const std::string& frame_name);

// What findDataInSheets tells about a frame: a file path (image list) or the frame name (sheet),
// and the size at which it is drawn.
struct image_data {
    std::string path{};
    double w = 0.0, h = 0.0;
};

struct image_params {
    std::string path{};  // required: the file, or the frame name when sheet and sheet_info are given
    double w = 1.0, h = 1.0;
    double x = 0.0, y = 0.0;
    engine::ImageSheetPtr sheet{};
    std::shared_ptr<const nlohmann::json> sheet_info{};
    engine::Group* group = nullptr;
    std::optional<std::filesystem::path> baseDir{};  // default: the helper's baseDir
};

// --- Buttons -------------------------------------------------------------------------------------

// The action of a button: called with the touch event that ended the press, or with null when
// code calls it directly (the back key).
using release_action = std::function<void(const engine::TouchEvent*)>;

// What a button needs of a scroll view: take the touch over from here on (it takes the touch focus
// and scrolls with the rest of the touch).
using scroll_take_focus = std::function<void(engine::TouchEvent&)>;

struct button_params {
    engine::DisplayObjectPtr btn{};  // required
    release_action onRelease{};      // required
    double clickScale = 0.8;
    scroll_take_focus scrollView{};  // none: no scrolling hand-over
    bool noCancelEvent = false;
    bool filterMultiClick = true;
    double filterMultiClick_timeout = 1000.0;
};

// A button's state. The button's touch listener owns it; the element only watches the object.
struct button_element {
    std::weak_ptr<engine::DisplayObject> btn{};
    release_action onRelease{};  // the current action; code may replace it or call it
    int touchHandler = 0;      // the listener's id on btn
    bool disableClick = false;
    std::optional<double> prevXScale{}, prevYScale{};
};

// --- Motion --------------------------------------------------------------------------------------

struct movement_entry {
    std::weak_ptr<engine::DisplayObject> img{};  // required
    std::string type{};                          // required: "rotation", "horizontal" or "vertical"
    int speed_coef = 60;
    std::optional<int> frame{};  // default: drawn from 0 to speed_coef - 1
    double move = 1.0;
    int cw = -1;
    double change = 0.0;       // set to 2 * move
    double start_value = 0.0;  // set from the object
};

// The swaying objects of a scene; a list exists once an entry of its kind was added.
struct movement_set {
    std::optional<std::vector<movement_entry>> rotation{}, horizontal{}, vertical{};
};

struct fade_params {
    double time = 1000.0;
    double alpha_in = 1.0;
    double alpha_out = 0.0;
    double delay_in = 0.0;
    double delay_out = 0.0;
};

struct box_fields {
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
};

struct level_offset {
    double x = 0.0, y = 0.0;
};

// --- Layouts -------------------------------------------------------------------------------------

struct layout_options {
    std::vector<std::string> skip_layers{};
    // Called first for every item; true: the hook has dealt with it and no picture is made.
    std::function<bool(const nlohmann::json& item, engine::Group& layer)> create_asset{};
    // Called after each picture the builder made.
    std::function<void(const std::shared_ptr<engine::Image>& picture, const nlohmann::json& item, engine::Group& layer)>
        after_create_asset{};
};

// Each layer group has its layer's name as its name and props() "uprops", "min_x", "max_x"; each
// picture has the item's name and props() "layer_name" and "uprops".
struct layout_result {
    engine::GroupPtr group{};
    std::map<std::string, engine::GroupPtr> layers{};
    std::vector<std::string> z_order{};
    nlohmann::json boxrects = nlohmann::json::array();
    nlohmann::json platforms = nlohmann::json::array();
    nlohmann::json trees = nlohmann::json::array();
};

// The frame name of a layout item's asset: every character followed by "png" is removed with the
// "png" ("road.png" and "road_png" give "road").
std::string layout_frame_name(const std::string& asset);

// --- Skeletal animations -------------------------------------------------------------------------

// An export read once (at scale 1: export units are content units) and shared by the animations
// made from it; scenes set mixes on state_json.
struct animation_data {
    std::shared_ptr<engine::SkeletonData> skeleton_json{};
    std::shared_ptr<engine::AnimationStateData> state_json{};
};

// The parameter record of setAnimation and setAnimationFromData. The animation keeps the record
// and reads it every frame, so `stopped`, `offscreen`, `speed` and the skin fields may be changed
// later, and one record may serve several animations.
struct animation_params {
    std::string path{};                              // the export; setAnimation only
    engine::ImageSheetPtr sheet{};                   // required unless sheet_list is given
    std::shared_ptr<const nlohmann::json> sheet_info{};  // sheet's descriptor; likewise
    engine::Group* group = nullptr;                  // required: receives the skeleton's group
    std::optional<zef::sheet_list> sheet_list{};     // where attachments are looked up by name
    double x = 0.0, y = 0.0;
    std::string animation = "animation";
    bool loop = false;
    std::optional<std::string> skin{};
    double speed = 1.0;      // divides elapsed time: 2 plays at half speed
    double startTime = 0.0;  // seconds: the phase of the first real step
    bool stopped = false;
    bool offscreen = false;  // advanced even far outside the visible area
    std::optional<std::string> skin_path{};  // a hero skin's folder (with sheet_list)
    std::string skin_offsets_suffix{};        // "_home", "_maneken"
    // The object for an attachment, or null to leave it to the sheets.
    std::function<engine::DisplayObjectPtr(const engine::Attachment&, const engine::Slot&)> create_image_callback{};
    std::function<void()> onComplete{};  // track 0's animation completed
    std::function<void(int track, const engine::Event&)> onEvent{};

    // Set by the operation.
    std::optional<nlohmann::json> skin_offsets{};
    std::optional<zef::sheet_list> skin_sheets{};
    bool isStarted = false;
};

// A hero skin: where its pictures sit ({slot: {attachment: {x, y, hide}}}) and its sheets (the
// skin sheet, then the base sheets).
struct offsets_skin {
    std::optional<nlohmann::json> skin_offsets{};
    std::optional<zef::sheet_list> skin_sheets{};
};

struct animation_handle {
    std::shared_ptr<bridged_skeleton> skeleton{};
    std::shared_ptr<engine::AnimationState> state{};
    int update_animations = 0;  // the updater's id, for enterframe_remove
    std::shared_ptr<engine::AnimationStateData> stateData{};
    std::shared_ptr<animation_params> params{};
    std::shared_ptr<engine::SkeletonData> skeletonData{};
};

// --- The helper ----------------------------------------------------------------------------------

class imghelper {
public:
    explicit imghelper(std::filesystem::path resource_dir);

    // The folder from which file images and sheet pictures are read.
    std::filesystem::path baseDir;
    // baseDir becomes the resource folder again (at every scene change).
    void setDefault();

    // Sheets and images.
    sheet_list collectSheets(const std::string& base, std::vector<sheet_request>& requests);
    sheet_list collectSheets(const std::string& base, std::vector<sheet_request>&& requests);
    // The sheet pictures those requests would read, for decoding ahead, without reading their
    // descriptors: only pictures that are there (an image list has none of its own). `images`, the
    // pictures of the level's image lists (under the helper's folder), follow them.
    std::vector<std::string> sheetPictures(const std::string& base, const std::vector<sheet_request>& requests,
                                           const std::vector<std::string>& images = {}) const;
    std::shared_ptr<engine::Image> findInSheets(const std::string& name, const sheet_list& sheets, double x = 0.0,
                                                double y = 0.0, engine::Group* group = nullptr);
    std::optional<image_data> findDataInSheets(const std::string& name, const sheet_list& sheets);
    // The entry that supplies a frame name (its sheet and descriptor), or null.
    const sheet_entry* findEntryInSheets(const std::string& name, const sheet_list& sheets);
    std::shared_ptr<engine::Image> newImg(const image_params& params);
    std::shared_ptr<button_element> newButtonFromElement(button_params params);

    // Placement.
    void position_by_anchors(engine::DisplayObject& object, double anchor_x, double anchor_y);
    void moveToCenter(engine::DisplayObject& object, const engine::DisplayObject* reference = nullptr);
    void moveFromLeft(engine::DisplayObject& object, double d, const engine::DisplayObject* reference = nullptr);
    void moveFromTop(engine::DisplayObject& object, double d, const engine::DisplayObject* reference = nullptr);
    void moveFromRight(engine::DisplayObject& object, double d, const engine::DisplayObject* reference = nullptr);
    void moveFromBottom(engine::DisplayObject& object, double d, const engine::DisplayObject* reference = nullptr);
    void moveFromLeftTop(engine::DisplayObject& object, double dx, double dy,
                         const engine::DisplayObject* reference = nullptr);
    void moveFromRightTop(engine::DisplayObject& object, double dx, double dy,
                          const engine::DisplayObject* reference = nullptr);
    // The object's box in its parent's coordinates, also written into its props().
    box_fields fill_min_max(engine::DisplayObject& object);
    // A record with x, y, width, height (and optional anchors and scales): missing anchors become 0,
    // missing scales 1, and the box fields are written into it.
    nlohmann::json& fill_min_max(nlohmann::json& record);

    // Motion.
    movement_set& simpleMovementInit(movement_set& set, movement_entry entry);
    void simpleMovement(movement_set& set);
    void fadeInOut(const engine::DisplayObjectPtr& object, fade_params params = {});

    // Numbers and data.
    level_offset getLevelOffset(double x, double y, double level_width, double level_height,
                                std::optional<double> center_x = std::nullopt,
                                std::optional<double> center_y = std::nullopt,
                                std::optional<double> view_width = std::nullopt,
                                std::optional<double> view_height = std::nullopt);
    // A new group (inserted nowhere) with the digits of n from the frames prefix + "0" .. "9",
    // most significant at x = 0, centred vertically on y = 0. A negative number starts with the
    // frame prefix + "minus"; a fraction is rounded to a whole number.
    engine::GroupPtr getNumber(double n, const sheet_list& sheets, double scale, const std::string& prefix = "");
    // The decoded JSON file at path in folder (default: the resource folder); nothing, with a log
    // line, when it is missing or broken.
    std::optional<nlohmann::json> getJsonLevelData(const std::string& path,
                                                   const std::optional<std::filesystem::path>& folder = std::nullopt);

    // Layouts.
    layout_result createLevel(engine::Group& parent, const sheet_list& sheets, const nlohmann::json& layers,
                              layout_options options = {});

    // Skeletal animations. The operations stop with ParamsError "No param <name>!" when a required
    // field is missing.
    animation_data getAnimationData(const std::string& path);
    animation_handle setAnimationFromData(const animation_data& data, std::shared_ptr<animation_params> params);
    animation_handle setAnimation(std::shared_ptr<animation_params> params);
    // Resumes without a jump: the pose moves by 0.01 s at once, then the animation goes on from
    // the next frame.
    void restartAnimation(const animation_handle& handle);
    // Every slot picture is made anew through the image hook on the next update.
    void resetAnimationImages(const animation_handle& handle);
    offsets_skin animationLoadOffsetsSkin(const std::optional<std::string>& skin_path,
                                          const std::optional<zef::sheet_list>& sheets,
                                          const std::string& suffix = "");

private:
    engine::DisplayObjectPtr animationImage(const animation_params& params, const engine::Attachment& attachment,
                                           const engine::Slot& slot);

    std::filesystem::path resource_dir_;
};

}  // namespace zef
