// The item interface's common parts, the registry and the simple items: the balloon, the hat, the
// magnet and the two pictures.
#include "levels/home/home_item.h"

#include <set>

#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/main.h"
#include "frame/params.h"

namespace zef::home {

using nlohmann::json;

namespace {

// The item params as a record of the fields present, for check_required_params.
json present_fields(const item_params& params) {
    json record = json::object();
    // Only presence matters for the pointers, so they are entered as true and never as their
    // value.
    if (params.group) record["group"] = true;
    if (params.sheets) record["sheets"] = true;
    // An asset that is null or of another JSON type counts as absent, so the check stops before
    // the builders read its fields.
    if (params.asset.is_object()) record["asset"] = true;
    if (!params.layer_name.empty()) record["layer_name"] = params.layer_name;
    if (params.question) record["question"] = *params.question;
    return record;
}

const std::vector<std::string> kBaseFields = {"group", "sheets", "asset", "layer_name"};
// Listing the question makes the variant mandatory for these classes: a build without it stops in
// check_required_params.
const std::vector<std::string> kWithQuestion = {"group", "sheets", "asset", "layer_name", "question"};

}  // namespace

// The name is kept both in the object and in its view's properties. The builders set the view
// before calling this, otherwise only the object would get it.
void home_object::set_layer_name(const std::string& layer) {
    layer_name = layer;
    if (view) view->props()["layer_name"] = layer;
}

// The pointer is borrowed from the table and is null for an unknown layer, so callers need a
// fallback, as make_hero has.
engine::Group* home_level_table::layer(const std::string& name) const {
    auto it = layers.find(name);
    return it == layers.end() ? nullptr : it->second.get();
}

// A stored null and a missing name look the same to the caller.
home_ref home_level_table::special(const std::string& name) const {
    auto it = specials_data.find(name);
    return it == specials_data.end() ? nullptr : it->second;
}

// This list is wider than room_classes: the cabinet handle, both kover names and the duck are
// special without having an item class. A new class therefore needs its name considered in both
// places.
bool is_special_name(const std::string& name) {
    static const std::set<std::string> names = {
        "item_m_aqua",     "item_s_gorshok", "item_b_leika",         "item_m_teapot",
        "item_b_ballon",   "item_m_picture1", "item_m_hat",          "item_m_magnit",
        "item_s_picture2", "item_s_clock_shishka", "clock_all",      "static_item_s_cabinet_ruchka_on",
        "kover_bad",       "item_s_duck",    "kover_good"};
    return names.contains(name);
}

// Each call returns a registry of its own. The keys must match the layout's asset names exactly,
// and add replaces an earlier entry of the same name.
item_registry item_registry::room_classes() {
    item_registry r;
    r.add("item_b_ballon", item_b_ballon::init);
    r.add("item_m_hat", item_plain::init_hat);
    r.add("item_m_magnit", item_plain::init_magnit);
    r.add("item_m_picture1", item_m_picture1::init);
    r.add("item_s_picture2", item_s_picture2::init);
    r.add("item_b_leika", item_pouring::init_leika);
    r.add("item_m_teapot", item_pouring::init_teapot);
    r.add("item_m_aqua", item_m_aqua::init);
    r.add("item_s_gorshok", item_s_gorshok::init);
    r.add("clock_all", clock_all::init);
    r.add("item_s_clock_shishka", item_s_clock_shishka::init);
    return r;
}

// The pointer leads into the map, so it is good only while the registry lives and keeps that
// entry.
const item_init* item_registry::find(const std::string& asset_name) const {
    auto it = classes_.find(asset_name);
    return it == classes_.end() ? nullptr : &it->second;
}

home_ref build_picture_item(std::shared_ptr<home_item> instance, const item_params& params, const std::string& frame,
                            const std::vector<std::string>& required) {
    // Must come first, because the sheets pointer is dereferenced just below.
    check_required_params(present_fields(params), required);
    instance->params = params;
    const json& asset = params.asset;
    auto picture = gb().ih->findInSheets(frame, *params.sheets, number_or(asset, "x", 0), number_or(asset, "y", 0),
                                         params.group);
    // When the sheets lack the frame the caller gets null, and the instance is left without a
    // picture or a room object.
    if (!picture) return nullptr;
    // Flip and scale are multiplied into one signed value: xScale 0.5 with xFlip -1 gives -0.5, a
    // mirrored picture at half size.
    picture->xScale = number_or(asset, "xScale", 1) * number_or(asset, "xFlip", 1);
    picture->yScale = number_or(asset, "yScale", 1) * number_or(asset, "yFlip", 1);
    picture->setAnchor(0.5, 0.5);
    picture->rotation = number_or(asset, "rotation", 0);
    auto object = std::make_shared<home_object>();
    object->view = picture;
    object->name = text_or_empty(asset, "name");
    picture->name = object->name;
    object->set_layer_name(params.layer_name);
    // Measured after scale, anchor and rotation are set, since all of them move the picture's
    // edges.
    object->box = gb().ih->fill_min_max(*picture);
    // The room object owns its instance, while the instance refers back through a weak pointer. A
    // strong one would form a cycle and keep both alive after the visit.
    object->spec_item = instance;
    instance->img = picture;
    instance->self = object;
    return object;
}

// Unlike the picture build it needs no frame, so it does not return null. It leaves the box unset,
// as the group is still empty here.
home_ref build_group_item(std::shared_ptr<home_item> instance, const item_params& params) {
    check_required_params(present_fields(params), kBaseFields);
    instance->params = params;
    const json& asset = params.asset;
    auto group = gb().runtime->display().newGroup(params.group);
    group->x = number_or(asset, "x", 0);
    group->y = number_or(asset, "y", 0);
    group->xScale = number_or(asset, "xScale", 1) * number_or(asset, "xFlip", 1);
    group->yScale = number_or(asset, "yScale", 1) * number_or(asset, "yFlip", 1);
    group->rotation = number_or(asset, "rotation", 0);
    auto object = std::make_shared<home_object>();
    object->view = group;
    object->name = text_or_empty(asset, "name");
    group->name = object->name;
    object->set_layer_name(params.layer_name);
    object->spec_item = instance;
    instance->img = group;
    instance->self = object;
    return object;
}

// The cast is unchecked, so pass only objects whose view is a group, such as those from
// build_group_item.
engine::Group& group_of(const home_ref& object) { return static_cast<engine::Group&>(*object->view); }

home_ref linked_special(const specials_map& specials, const std::string& name) {
    auto it = specials.find(name);
    // A special without an instance counts as missing, so callers may use spec_item on any
    // non-null result.
    if (it == specials.end() || !it->second || !it->second->spec_item) return nullptr;
    return it->second;
}

// --- The balloon: it floats to y 100 of the room, silently, in 100 frames. ---------------------

home_ref item_b_ballon::init(const item_params& params) {
    return build_picture_item(std::make_shared<item_b_ballon>(), params, "ball_yellow", kBaseFields);
}

home_ref item_b_ballon::drop(const landing&, const home_ref& released) {
    if (auto me = self.lock()) {
        me->drop_from = me->view->y;
        // The distance is signed, with y growing downward: a balloon released at y 400 gets -300
        // and ends at 100.
        me->drop_total = 100.0 - me->drop_from;
        me->drop_frame = 1;
        me->drop_speed_coef = 100;
        me->drop_direction_up = true;
        return me;
    }
    // With no room object left to drive, the fall already set up on the released object stands.
    return released;
}

// --- The hat and the magnet. -------------------------------------------------------------------

home_ref item_plain::init_hat(const item_params& params) {
    // The variant is required here although the class has no hook that reads it.
    return build_picture_item(std::make_shared<item_plain>(), params, "hat", kWithQuestion);
}

home_ref item_plain::init_magnit(const item_params& params) {
    return build_picture_item(std::make_shared<item_plain>(), params, "magnit", kWithQuestion);
}

// --- Picture 1 releases the hat (variant 1) or the magnet (variant 3). ---------------------------

home_ref item_m_picture1::init(const item_params& params) {
    return build_picture_item(std::make_shared<item_m_picture1>(), params, "picture1", kWithQuestion);
}

// Runs once the whole room is built, so the order of the assets in the layout does not matter. A
// missing special leaves its link empty, which fixed_listener handles.
void item_m_picture1::after_init(const specials_map& specials, const room_params&) {
    hat = linked_special(specials, "item_m_hat");
    magnit = linked_special(specials, "item_m_magnit");
}

// The picture's own (now hidden) object when the variant's released item is missing.
home_ref item_m_picture1::fixed_listener() {
    const int question = params.question.value_or(1);
    // Stays empty when the linked object is missing or has since been destroyed; both cases end in
    // the log line and the picture's own object.
    std::weak_ptr<home_object> released;
    if (question == 1) released = hat;
    else if (question == 3) released = magnit;
    else return self.lock();
    if (auto object = released.lock()) return object;
    engine::log_line(std::string("home: picture 1 has no ") + (question == 1 ? "hat" : "magnet") +
                     " to release; its own picture goes on");
    return self.lock();
}

// --- Picture 2 releases the clock's weight (variant 2). -----------------------------------------

home_ref item_s_picture2::init(const item_params& params) {
    return build_picture_item(std::make_shared<item_s_picture2>(), params, "picture2", kWithQuestion);
}

void item_s_picture2::after_init(const specials_map& specials, const room_params&) {
    shishka = linked_special(specials, "item_s_clock_shishka");
}

home_ref item_s_picture2::fixed_listener() {
    // Only variant 2 releases the weight. An absent question counts as 1 and so keeps the picture
    // itself.
    if (params.question.value_or(1) != 2) return self.lock();
    if (auto object = shishka.lock()) return object;
    engine::log_line("home: picture 2 has no weight to release; its own picture goes on");
    return self.lock();
}

}  // namespace zef::home
