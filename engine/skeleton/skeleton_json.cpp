// The reader of skeletal-animation exports in JSON.
#include <algorithm>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/skeleton/skeleton_data.h"

namespace engine {

namespace {

using nlohmann::json;

// Signals content that breaks the export format. readSkin and readAnimation catch this type to put
// their own name in front of the message, and read_json turns it into the error text.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn, it lets functions such as blend_mode and curve end in a call to it without a
// return value.
[[noreturn]] void fail(const std::string& what) { throw ReadError(what); }

// Reads an optional number. A missing key and an explicit null both give the fallback, while a
// value of another type fails instead of being converted. A lookup in something that is not an
// object finds nothing, so callers check for an object first; otherwise a misplaced value would
// read as all defaults.
float number(const json& j, const char* key, float fallback) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    if (!it->is_number()) fail(std::string("\"") + key + "\" is not a number");
    return it->get<float>();
}

bool boolean(const json& j, const char* key, bool fallback) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) fail(std::string("\"") + key + "\" is not true or false");
    return it->get<bool>();
}

// The default fallback is empty text, so callers that need a value test for empty, which covers a
// missing key, null and "" alike.
std::string text(const json& j, const char* key, const std::string& fallback = {}) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    if (!it->is_string()) fail(std::string("\"") + key + "\" is not a text");
    return it->get<std::string>();
}

// Returns a reference into the document, or to a shared empty value when the key is missing or
// null, so callers can loop over the result without a check. The empty values are static because
// the reference outlives this call. The type has to be array or object, as these are the only two
// it has empty values for.
const json& member(const json& j, const char* key, json::value_t type) {
    static const json empty_object = json::object();
    static const json empty_array = json::array();
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return type == json::value_t::array ? empty_array : empty_object;
    if (it->type() != type) fail(std::string("\"") + key + "\" is not " + (type == json::value_t::array ? "a list" : "an object"));
    return *it;
}

const json& object_member(const json& j, const char* key) { return member(j, key, json::value_t::object); }
const json& array_member(const json& j, const char* key) { return member(j, key, json::value_t::array); }

// Gives 0 to 15 for a digit of either case and -1 for other characters; 'b' gives 11.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "RRGGBBAA" into four values 0..1.
void color(const std::string& hex, float* out) {
    if (hex.size() != 8) fail("colour \"" + hex + "\" is not RRGGBBAA");
    for (size_t i = 0; i < 4; ++i) {
        int hi = hex_digit(hex[i * 2]), lo = hex_digit(hex[i * 2 + 1]);
        if (hi < 0 || lo < 0) fail("colour \"" + hex + "\" is not RRGGBBAA");
        // "FF" gives 15 * 16 + 15 = 255 and so 1, "80" gives 128 and so about 0.502.
        out[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
}

// Without a colour the four values stay as they are, which keeps the defaults of the slot or
// attachment. They are assigned only after the whole text has been decoded.
void color_member(const json& j, float& r, float& g, float& b, float& a) {
    std::string hex = text(j, "color");
    if (hex.empty()) return;
    float c[4];
    color(hex, c);
    r = c[0];
    g = c[1];
    b = c[2];
    a = c[3];
}

SlotBlendMode blend_mode(const json& slot) {
    std::string blend = text(slot, "blend", "normal");
    // The "additive" flag counts only when "blend" is absent or "normal"; a different blend name
    // overrides it.
    if (blend == "normal") return boolean(slot, "additive", false) ? SlotBlendMode::Additive : SlotBlendMode::Normal;
    if (blend == "additive") return SlotBlendMode::Additive;
    if (blend == "multiply") return SlotBlendMode::Multiply;
    if (blend == "screen") return SlotBlendMode::Screen;
    fail("unknown blend mode \"" + blend + "\"");
}

// A key without a curve is linear. Other strings, and lists that are not exactly four numbers,
// fall through to the failure at the end.
Curve curve(const json& key) {
    auto it = key.find("curve");
    if (it == key.end() || it->is_null()) return Curve::linear();
    if (it->is_string()) {
        if (*it == "stepped") return Curve::stepped();
        if (*it == "linear") return Curve::linear();
    } else if (it->is_array() && it->size() == 4 && std::all_of(it->begin(), it->end(), [](const json& v) { return v.is_number(); })) {
        return Curve::bezier((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(), (*it)[3].get<float>());
    }
    fail("curve " + it->dump() + " is not \"stepped\" or [cx1, cy1, cx2, cy2]");
}

// Reads the key times of a timeline; keys must not go back in time.
std::vector<float> key_times(const json& keys) {
    std::vector<float> times;
    for (const json& key : keys) {
        if (!key.is_object()) fail("a key is not an object");
        float t = number(key, "time", 0);
        // Equal times pass, so 0, 0.5, 0.5 is accepted. A key without a time counts as 0 and
        // therefore fails after a later key.
        if (!times.empty() && t < times.back()) fail("keys are not in time order");
        times.push_back(t);
    }
    return times;
}

// Builds a timeline whose lists run in parallel: one time and one curve a key, and one value, or
// two when yKey is given. With two, key k has its values at 2k and 2k + 1. The fallback fills an
// axis that a key leaves out: a scale key with only x 2 stores 2, 1.
template <class T>
std::unique_ptr<T> curve_timeline(int target, const json& keys, const char* xKey, const char* yKey, float fallback) {
    auto timeline = std::make_unique<T>(target);
    // Comes first because key_times also checks that each key is an object, which the loop below
    // relies on.
    timeline->times = key_times(keys);
    for (const json& key : keys) {
        timeline->curves.push_back(curve(key));
        timeline->values.push_back(number(key, xKey, fallback));
        if (yKey) timeline->values.push_back(number(key, yKey, fallback));
    }
    return timeline;
}

}  // namespace

// Fills a SkeletonData from the parsed export, one section after another. Names are turned into
// indices or pointers as they are met, so a section can refer only to sections read before it. It
// stands outside the unnamed namespace because SkeletonData names it as a friend, which gives it
// access to the private lists.
class SkeletonJson {
public:
    explicit SkeletonJson(SkeletonData& data) : data_(data) {}

    // The order matters: slots need bones, skins need slots and bones, and animations need bones,
    // slots and events. Bones and slots keep the order of their lists, but the JSON library holds
    // object members sorted by key, so skins, events and animations are stored in name order.
    void read(const json& root) {
        if (!root.is_object()) fail("the export is not a JSON object");
        readBones(array_member(root, "bones"));
        readSlots(array_member(root, "slots"));
        for (const auto& [name, skin] : object_member(root, "skins").items()) readSkin(name, skin);
        // Looked up once all skins are in; it stays null when none has this name.
        data_.defaultSkin_ = data_.findSkin("default");
        // All events have to be in before the first animation, because animation events keep
        // pointers into this vector and its growth would leave them dangling.
        for (const auto& [name, event] : object_member(root, "events").items()) readEventData(name, event);
        for (const auto& [name, animation] : object_member(root, "animations").items()) readAnimation(name, animation);
    }

private:
    void readBones(const json& bones) {
        for (const json& j : bones) {
            if (!j.is_object()) fail("a bone is not an object");
            BoneData bone;
            bone.name = text(j, "name");
            if (bone.name.empty()) fail("a bone has no name");
            if (data_.findBoneIndex(bone.name) >= 0) fail("bone \"" + bone.name + "\" is defined twice");
            std::string parent = text(j, "parent");
            if (!parent.empty()) {
                // The bone itself is not in the list yet, so it can find only earlier bones, and
                // naming itself as parent fails. This guarantees that a parent's index is below
                // its child's, which Skeleton needs for building bones and for updating them in
                // one pass. A bone without a parent keeps -1 and is a root; there may be several.
                bone.parent = data_.findBoneIndex(parent);
                if (bone.parent < 0) fail("bone \"" + bone.name + "\": parent \"" + parent + "\" is not an earlier bone");
            }
            bone.length = number(j, "length", 0);
            bone.x = number(j, "x", 0);
            bone.y = number(j, "y", 0);
            bone.rotation = number(j, "rotation", 0);
            // Scales default to 1, since 0 would collapse the bone and what hangs on it.
            bone.scaleX = number(j, "scaleX", 1);
            bone.scaleY = number(j, "scaleY", 1);
            bone.flipX = boolean(j, "flipX", false);
            bone.flipY = boolean(j, "flipY", false);
            bone.inheritScale = boolean(j, "inheritScale", true);
            bone.inheritRotation = boolean(j, "inheritRotation", true);
            data_.bones_.push_back(std::move(bone));
        }
    }

    void readSlots(const json& slots) {
        for (const json& j : slots) {
            if (!j.is_object()) fail("a slot is not an object");
            SlotData slot;
            slot.name = text(j, "name");
            if (slot.name.empty()) fail("a slot has no name");
            if (data_.findSlotIndex(slot.name) >= 0) fail("slot \"" + slot.name + "\" is defined twice");
            std::string bone = text(j, "bone");
            // A slot without a bone fails here too, as the empty name matches no bone.
            slot.bone = data_.findBoneIndex(bone);
            if (slot.bone < 0) fail("slot \"" + slot.name + "\": unknown bone \"" + bone + "\"");
            color_member(j, slot.r, slot.g, slot.b, slot.a);
            // The key is not checked against the skins, which are read later; a key that no skin
            // knows leaves the slot empty in Skeleton.
            slot.attachment = text(j, "attachment");
            slot.blendMode = blend_mode(j);
            data_.slots_.push_back(std::move(slot));
        }
    }

    // Unlike SkeletonData::findSlotIndex this fails instead of giving -1, so callers can use the
    // result as an index straight away.
    int slotIndex(const std::string& name) const {
        int index = data_.findSlotIndex(name);
        if (index < 0) fail("unknown slot \"" + name + "\"");
        return index;
    }

    int boneIndex(const std::string& name) const {
        int index = data_.findBoneIndex(name);
        if (index < 0) fail("unknown bone \"" + name + "\"");
        return index;
    }

    // Reads one skin, an object of slots that each hold attachments by key. The skin joins the
    // data only when complete and then owns its attachments.
    void readSkin(const std::string& name, const json& slots) {
        if (!slots.is_object()) fail("skin \"" + name + "\" is not an object");
        auto skin = std::make_unique<Skin>(name);
        for (const auto& [slotName, attachments] : slots.items()) {
            int slot = slotIndex(slotName);
            if (!attachments.is_object()) fail("skin \"" + name + "\", slot \"" + slotName + "\" is not an object");
            for (const auto& [key, j] : attachments.items()) {
                try {
                    // Null means an unsupported type that was logged; the skin simply has no entry
                    // for it.
                    if (auto attachment = readAttachment(key, j)) skin->add(slot, std::move(attachment));
                } catch (const ReadError& e) {
                    // The attachment reader's messages name only the faulty value, so the place is
                    // added here, as in: skin "red", slot "arm", attachment "hand": "x" is not a
                    // number.
                    fail("skin \"" + name + "\", slot \"" + slotName + "\", attachment \"" + key + "\": " + e.what());
                }
            }
        }
        data_.skins_.push_back(std::move(skin));
    }

    // Makes one attachment from its JSON, or returns null for a type that is not supported. A
    // malformed attachment of a supported type fails the whole read.
    std::unique_ptr<Attachment> readAttachment(const std::string& key, const json& j) {
        if (!j.is_object()) fail("not an object");
        // "path" wins over "name", and the key serves when both are missing. The inner call runs
        // in any case, so a "name" that is not a text fails even beside a good "path".
        std::string name = text(j, "path", text(j, "name", key));
        std::string type = text(j, "type", "region");
        if (type == "region") {
            auto region = std::make_unique<RegionAttachment>(key, name);
            region->x = number(j, "x", 0);
            region->y = number(j, "y", 0);
            region->scaleX = number(j, "scaleX", 1);
            region->scaleY = number(j, "scaleY", 1);
            region->rotation = number(j, "rotation", 0);
            region->width = number(j, "width", 0);
            region->height = number(j, "height", 0);
            color_member(j, region->r, region->g, region->b, region->a);
            return region;
        }
        if (type == "mesh" || type == "skinnedmesh") {
            std::unique_ptr<MeshAttachment> mesh;
            if (type == "mesh") {
                mesh = std::make_unique<MeshAttachment>(key, name);
            } else {
                mesh = std::make_unique<SkinnedMeshAttachment>(key, name);
            }
            // Must be read before the rest, because vertexCount derives from it and both the
            // triangle check and readWeights use that count.
            mesh->regionUVs = floats(j, "uvs");
            if (mesh->regionUVs.size() % 2 != 0) fail("\"uvs\" has an odd count");
            for (float index : floats(j, "triangles")) {
                // Indices arrive as floats, so the last test rejects fractions such as 2.5. With 4
                // vertices, 0 to 3 pass and 4 fails.
                if (index < 0 || index >= static_cast<float>(mesh->vertexCount()) || index != static_cast<float>(static_cast<int>(index))) {
                    fail("triangle index " + std::to_string(index) + " is not a vertex");
                }
                mesh->triangles.push_back(static_cast<int>(index));
            }
            if (mesh->triangles.size() % 3 != 0) fail("\"triangles\" is not a list of triangles");
            mesh->hullLength = static_cast<int>(number(j, "hull", 0));
            mesh->width = number(j, "width", 0);
            mesh->height = number(j, "height", 0);
            color_member(j, mesh->r, mesh->g, mesh->b, mesh->a);
            std::vector<float> vertices = floats(j, "vertices");
            // The same "vertices" list has two layouts: plain x, y pairs for a mesh, and weighted
            // entries of varying length for a skinned mesh.
            if (auto* skinned = dynamic_cast<SkinnedMeshAttachment*>(mesh.get())) {
                readWeights(*skinned, vertices);
            } else {
                // One position pair for each texture pair, so that triangle indices checked
                // against vertexCount are valid for the positions as well.
                if (vertices.size() != mesh->regionUVs.size()) fail("\"vertices\" and \"uvs\" differ in count");
                mesh->vertices = std::move(vertices);
            }
            // Fills uvs from regionUVs; with the default area of 0 to 1 the two are equal. It has
            // to be called again whenever the area changes.
            mesh->updateUVs();
            return mesh;
        }
        // Unknown types are skipped with a log line so that the rest of the export stays usable.
        log_line("skeleton: attachment \"" + key + "\" of type \"" + type + "\" is not supported and left out");
        return nullptr;
    }

    // Weighted vertices: for each vertex the bone count, then per bone its index, x, y and weight.
    void readWeights(SkinnedMeshAttachment& mesh, const std::vector<float>& values) {
        // Splits the flat list in two: counts and bone indices go to bones, and x, y and weight go
        // to weights. For one vertex, 2, 0, 5, 6, 0.5, 1, 7, 8, 0.5 gives bones 2, 0, 1 and
        // weights 5, 6, 0.5, 7, 8, 0.5.
        size_t i = 0;
        auto boneCount = static_cast<int>(data_.bones_.size());
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            if (i >= values.size()) fail("\"vertices\" ends early");
            int count = static_cast<int>(values[i++]);
            // Checks room for the vertex's whole block of four values a bone, so the inner loop
            // can read without further checks.
            if (count < 0 || i + static_cast<size_t>(count) * 4 > values.size()) fail("\"vertices\" ends early");
            mesh.bones.push_back(count);
            for (int k = 0; k < count; ++k) {
                int bone = static_cast<int>(values[i]);
                // computeWorldVertices indexes the skeleton's bones with this number unchecked, so
                // the range has to be settled here.
                if (bone < 0 || bone >= boneCount) fail("vertex bone " + std::to_string(bone) + " is not a bone");
                mesh.bones.push_back(bone);
                mesh.weights.insert(mesh.weights.end(), {values[i + 1], values[i + 2], values[i + 3]});
                i += 4;
            }
        }
        // Values left over mean that the list and the vertex count disagree.
        if (i != values.size()) fail("\"vertices\" has more values than \"uvs\" has vertices");
    }

    static std::vector<float> floats(const json& j, const char* key) {
        std::vector<float> values;
        for (const json& v : array_member(j, key)) {
            if (!v.is_number()) fail(std::string("\"") + key + "\" holds a value that is not a number");
            values.push_back(v.get<float>());
        }
        return values;
    }

    void readEventData(const std::string& name, const json& j) {
        if (!j.is_object()) fail("event \"" + name + "\" is not an object");
        EventData event;
        event.name = name;
        // Read as a float and cut to a whole number, so 2.9 becomes 2.
        event.intValue = static_cast<int>(number(j, "int", 0));
        event.floatValue = number(j, "float", 0);
        event.stringValue = text(j, "string");
        data_.events_.push_back(std::move(event));
    }

    // Reads one animation from its timelines and events. Everything is gathered in local objects
    // and added to the data at the end, so a failure adds no partial animation.
    void readAnimation(const std::string& name, const json& j) {
        try {
            if (!j.is_object()) fail("not an object");
            std::vector<std::unique_ptr<Timeline>> timelines;
            readBoneTimelines(object_member(j, "bones"), timelines);
            readSlotTimelines(object_member(j, "slots"), timelines);
            // Both spellings are accepted; when both are present, "drawOrder" is used and the
            // other ignored.
            const char* drawOrderKey = j.contains("drawOrder") ? "drawOrder" : "draworder";
            if (j.contains(drawOrderKey)) timelines.push_back(readDrawOrder(array_member(j, drawOrderKey)));
            if (j.contains("ffd")) log_line("skeleton: animation \"" + name + "\": mesh deform keys are not supported and left out");
            data_.animations_.push_back(std::make_unique<Animation>(name, std::move(timelines), readEvents(array_member(j, "events"))));
        } catch (const ReadError& e) {
            fail("animation \"" + name + "\": " + e.what());
        }
    }

    // Adds one timeline for each supported kind of keys under each bone. Kinds it does not know
    // are logged and skipped, but an unknown bone name fails.
    void readBoneTimelines(const json& bones, std::vector<std::unique_ptr<Timeline>>& timelines) {
        for (const auto& [boneName, kinds] : bones.items()) {
            int bone = boneIndex(boneName);
            if (!kinds.is_object()) fail("bone \"" + boneName + "\" is not an object");
            for (const auto& [kind, keys] : kinds.items()) {
                if (!keys.is_array()) fail("bone \"" + boneName + "\", \"" + kind + "\" is not a list");
                if (kind == "rotate") {
                    timelines.push_back(curve_timeline<RotateTimeline>(bone, keys, "angle", nullptr, 0));
                } else if (kind == "translate") {
                    timelines.push_back(curve_timeline<TranslateTimeline>(bone, keys, "x", "y", 0));
                } else if (kind == "scale") {
                    // An axis missing from a scale key means 1, where rotation and translation use
                    // 0.
                    timelines.push_back(curve_timeline<ScaleTimeline>(bone, keys, "x", "y", 1));
                } else if (kind == "flipX" || kind == "flipY") {
                    bool y = kind == "flipY";
                    auto flip = std::make_unique<FlipTimeline>(bone, y);
                    flip->times = key_times(keys);
                    // The value is stored under the axis letter, so "flipY" keys are read from
                    // "y". Flips have no curves, only one entry for each time.
                    for (const json& key : keys) flip->flips.push_back(boolean(key, y ? "y" : "x", false));
                    timelines.push_back(std::move(flip));
                } else {
                    log_line("skeleton: bone keys \"" + kind + "\" are not supported and left out");
                }
            }
        }
    }

    void readSlotTimelines(const json& slots, std::vector<std::unique_ptr<Timeline>>& timelines) {
        for (const auto& [slotName, kinds] : slots.items()) {
            int slot = slotIndex(slotName);
            if (!kinds.is_object()) fail("slot \"" + slotName + "\" is not an object");
            for (const auto& [kind, keys] : kinds.items()) {
                if (!keys.is_array()) fail("slot \"" + slotName + "\", \"" + kind + "\" is not a list");
                if (kind == "attachment") {
                    auto timeline = std::make_unique<AttachmentTimeline>(slot);
                    timeline->times = key_times(keys);
                    // A key whose name is missing or null adds empty text, so names stays as long
                    // as times.
                    for (const json& key : keys) timeline->names.push_back(text(key, "name"));
                    timelines.push_back(std::move(timeline));
                } else if (kind == "color") {
                    auto timeline = std::make_unique<ColorTimeline>(slot);
                    timeline->times = key_times(keys);
                    for (const json& key : keys) {
                        timeline->curves.push_back(curve(key));
                        float c[4];
                        color(text(key, "color", "FFFFFFFF"), c);
                        // Four values a key, so key k starts at 4k; a key without a colour counts
                        // as opaque white.
                        timeline->values.insert(timeline->values.end(), c, c + 4);
                    }
                    timelines.push_back(std::move(timeline));
                } else {
                    log_line("skeleton: slot keys \"" + kind + "\" are not supported and left out");
                }
            }
        }
    }

    std::unique_ptr<Timeline> readDrawOrder(const json& keys) {
        auto timeline = std::make_unique<DrawOrderTimeline>();
        timeline->times = key_times(keys);
        for (const json& key : keys) {
            if (!key.contains("offsets")) {
                // A key without "offsets" adds an empty order, which keeps orders in step with
                // times. An empty "offsets" list instead gives the setup order written out in
                // full.
                timeline->orders.emplace_back();
                continue;
            }
            timeline->orders.push_back(drawOrder(array_member(key, "offsets")));
        }
        return timeline;
    }

    // The order that a key's offsets give: each listed slot moves by its offset from its setup
    // place; the other slots keep their setup order in the places left.
    std::vector<int> drawOrder(const json& offsets) const {
        // The result lists setup slot indices by draw place, with -1 for a place still free. For
        // four slots and slot 0 with offset 2, slot 0 takes place 2 and 1, 2, 3 are unchanged;
        // filling the free places from the back gives 1, 2, 0, 3.
        auto count = static_cast<int>(data_.slots_.size());
        std::vector<int> order(static_cast<size_t>(count), -1);
        std::vector<int> unchanged;
        int next = 0;  // next setup index not yet placed or passed over
        for (const json& offset : offsets) {
            if (!offset.is_object()) fail("a draw order offset is not an object");
            int slot = slotIndex(text(offset, "slot"));
            // After a slot is placed, next is one past it, so this also catches a slot that is
            // listed twice.
            if (slot < next) fail("draw order offsets are not in slot order");
            while (next < slot) unchanged.push_back(next++);
            int place = slot + static_cast<int>(number(offset, "offset", 0));
            // Besides places outside the list, this rejects a place that an earlier offset has
            // taken.
            if (place < 0 || place >= count || order[static_cast<size_t>(place)] != -1) {
                fail("draw order offset of slot \"" + data_.slots_[static_cast<size_t>(slot)].name + "\" leaves the list");
            }
            order[static_cast<size_t>(place)] = slot;
            ++next;
        }
        while (next < count) unchanged.push_back(next++);
        // Each slot is either placed or in unchanged, so the free places and the unchanged slots
        // are equal in number and back() always has an element. Going backwards lets pop_back take
        // them while their order is kept.
        for (int i = count - 1; i >= 0; --i) {
            if (order[static_cast<size_t>(i)] == -1) {
                order[static_cast<size_t>(i)] = unchanged.back();
                unchanged.pop_back();
            }
        }
        return order;
    }

    // Reads an animation's events. Each starts with its event's default values and a key replaces
    // only those it gives, so a default int of 3 stays 3 when the key has just a "float".
    std::vector<Event> readEvents(const json& keys) {
        std::vector<Event> events;
        for (const json& key : keys) {
            if (!key.is_object()) fail("an event key is not an object");
            std::string name = text(key, "name");
            const EventData* data = data_.findEvent(name);
            if (!data) fail("unknown event \"" + name + "\"");
            Event event(*data, number(key, "time", 0));
            event.intValue = static_cast<int>(number(key, "int", static_cast<float>(data->intValue)));
            event.floatValue = number(key, "float", data->floatValue);
            event.stringValue = text(key, "string", data->stringValue);
            events.push_back(std::move(event));
        }
        // Event keys may come in any time order, unlike timeline keys. The stable sort keeps
        // events of equal time in the order of the export.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
        return events;
    }

    SkeletonData& data_;
};

// Fills a fresh object and returns it only after a complete read, so callers never get half-read
// data.
std::shared_ptr<SkeletonData> SkeletonData::read_json(const nlohmann::json& json, std::string* error) {
    auto data = std::make_shared<SkeletonData>();
    try {
        SkeletonJson(*data).read(json);
    } catch (const std::exception& e) {
        if (error) *error = std::string("bad skeleton export: ") + e.what();
        return nullptr;
    }
    return data;
}

}  // namespace engine
