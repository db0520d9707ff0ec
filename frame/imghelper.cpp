// imghelper: sheets, images by frame name, and buttons.
#include "frame/imghelper.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/main.h"

namespace zef {

using nlohmann::json;

namespace {

// Turns a module name into a relative path: "res.ui.main" becomes "res/ui/main". Every dot is
// replaced, so a file extension has to be added afterwards.
std::string dots_to_slashes(std::string text) {
    std::replace(text.begin(), text.end(), '.', '/');
    return text;
}

// Gives null both for an entry that is no image list and for one whose "images" is not an object.
// The pointer leads into the entry's shared record and is good only while that record lives.
const json* images_of(const sheet_entry& entry) {
    if (!entry.is_image_list()) return nullptr;
    const json& images = (*entry.image_list)["images"];
    return images.is_object() ? &images : nullptr;
}

// The [path, w, h] triple of an image list, or nothing (with a log line) when it is malformed.
std::optional<image_data> read_triple(const sheet_entry& entry, const std::string& name) {
    // The entry must already be known to hold `name`, as findEntryInSheets guarantees: images_of
    // is dereferenced unchecked, and `[]` on a const json needs an existing key.
    const json& triple = (*images_of(entry))[name];
    if (triple.is_array() && triple.size() >= 3 && triple[0].is_string() && !triple[0].get_ref<const std::string&>().empty() &&
        triple[1].is_number() && triple[2].is_number())
        return image_data{triple[0].get<std::string>(), triple[1].get<double>(), triple[2].get<double>()};
    engine::log_line("image list " + (entry.module.empty() ? std::string("(made in code)") : entry.module) +
                     ": entry " + name + " is not [path, width, height]");
    return std::nullopt;
}

void not_found(const std::string& name) { pr("ERROR: element " + name + " not found in sheets!"); }

// The cast gives the null pointer a definite type for the setFocus call; a null object releases
// the touch focus.
void no_focus() { gb().runtime->input().setFocus(static_cast<engine::DisplayObject*>(nullptr)); }

// Assigns the scales saved at the press instead of dividing by clickScale, so repeated calls do no
// harm. Before the first press nothing is saved and the object is left alone.
void restore_scales(engine::DisplayObject& btn, const button_element& state) {
    if (state.prevXScale) btn.xScale = *state.prevXScale;
    if (state.prevYScale) btn.yScale = *state.prevYScale;
}

// What a button's listener keeps besides the element that callers see.
struct button_options {
    double clickScale;
    scroll_take_focus scrollView;
    bool filterMultiClick;
    double timeout;
};

// Runs one touch phase of a button: a press shrinks it and takes the focus, an end or cancel
// undoes both, and a long enough move hands the touch to the scroll view. The listener calls it
// only while the guard is open and the button is enabled.
void button_touch(engine::TouchEvent& e, engine::DisplayObject& btn, button_element& state,
                  const button_options& options, const std::shared_ptr<bool>& guard_open) {
    using engine::TouchPhase;
    switch (e.phase) {
        case TouchPhase::Began:
            gb().runtime->input().setFocus(&btn);
            // The scales are saved before the shrink because restore_scales depends on them. A
            // button at scale 0.5 with clickScale 0.8 is drawn at 0.4 while pressed, then returns
            // to exactly 0.5.
            state.prevXScale = btn.xScale;
            state.prevYScale = btn.yScale;
            btn.xScale *= options.clickScale;
            btn.yScale *= options.clickScale;
            break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            restore_scales(btn, state);
            no_focus();
            // A cancelled touch gets its scale and focus put back like a finished one, but never
            // runs the action or closes the guard.
            if (e.phase == TouchPhase::Cancelled) break;
            e.target = &btn;
            // The action is copied before the call, so it may replace state.onRelease while it
            // runs. An empty one is skipped.
            if (auto action = state.onRelease) action(&e);
            if (options.filterMultiClick) {
                *guard_open = false;
                // The closed guard makes the listener ignore further touches until this timer
                // opens it. The timer holds the guard weakly, so a button removed in the meantime
                // is not kept alive and the timer then does nothing.
                timer_add(options.timeout, [w = std::weak_ptr<bool>(guard_open)] {
                    if (auto open = w.lock()) *open = true;
                });
            }
            break;
        case TouchPhase::Moved:
            // Either axis alone is enough, and the distance must exceed 5: a touch begun at x =
            // 100 is still a press at 105 and becomes a scroll at 106. The scale is restored
            // first, since the scroll view takes the focus and the rest of the touch.
            if (options.scrollView && (std::abs(e.x - e.xStart) > 5.0 || std::abs(e.y - e.yStart) > 5.0)) {
                restore_scales(btn, state);
                options.scrollView(e);
            }
            break;
    }
}

}  // namespace

// --- Sheet records -------------------------------------------------------------------------------

sheet_entry sheet_entry::from_images(json record) {
    // `module` stays empty here, which is how read_triple knows to log the list as made in code.
    sheet_entry entry;
    entry.image_list = std::make_shared<json>(std::move(record));
    return entry;
}

bool sheet_entry::is_image_list() const {
    return image_list && image_list->is_object() && image_list->contains("images");
}

const json& getSheet(const json& sheet_info) {
    // Static because a reference is returned: the null value has to outlive the call. Otherwise
    // the result refers into `sheet_info` and is valid only as long as that is.
    static const json none;
    if (!sheet_info.is_object()) return none;
    auto it = sheet_info.find("sheet");
    return it == sheet_info.end() ? none : *it;
}

std::optional<int> getFrameIndex(const json& sheet_info, const std::string& frame_name) {
    if (!sheet_info.is_object()) return std::nullopt;
    auto index = sheet_info.find("frameIndex");
    if (index == sheet_info.end() || !index->is_object()) return std::nullopt;
    auto it = index->find(frame_name);
    if (it == index->end() || !it->is_number()) return std::nullopt;
    // Read as a double first, so an index stored as 3.0 is accepted as 3; a fraction would be cut
    // off.
    return static_cast<int>(it->get<double>());
}

// --- The helper ----------------------------------------------------------------------------------

imghelper::imghelper(std::filesystem::path resource_dir)
    : baseDir(resource_dir), resource_dir_(std::move(resource_dir)) {}

void imghelper::setDefault() { baseDir = resource_dir_; }

sheet_list imghelper::collectSheets(const std::string& base, std::vector<sheet_request>&& requests) {
    // A named rvalue reference is an lvalue, so this reaches the other overload and not itself.
    // Picture names filled into the requests are lost with the temporary list.
    return collectSheets(base, requests);
}

namespace {
// A request's data module and its sheet picture (under the helper's folder).
std::pair<std::string, std::string> module_and_picture(const std::string& base, const sheet_request& request) {
    // Atlas "res.ui.main" without an image gives the picture "res/ui/main.png". With base
    // "res.levels" and text "road", the line below gives module "res.levels.road" and picture
    // "res/levels/road.png"; dots inside `text` stay as they are in the picture's path.
    if (!request.atlas.empty())
        return {request.atlas, request.image ? *request.image : dots_to_slashes(request.atlas) + ".png"};
    return {base + "." + request.text, dots_to_slashes(base + ".") + request.text + ".png"};
}
}  // namespace

std::vector<std::string> imghelper::sheetPictures(const std::string& base, const std::vector<sheet_request>& requests,
                                                  const std::vector<std::string>& images) const {
    std::vector<std::string> out;
    for (const auto& request : requests) {
        const std::string picture = (baseDir / module_and_picture(base, request).second).string();
        std::error_code ec;
        // With the error code, a path that cannot be examined counts as absent instead of
        // throwing. The extra `images` below are added without this check.
        if (std::filesystem::is_regular_file(picture, ec)) out.push_back(picture);
    }
    for (const auto& image : images) out.push_back((baseDir / image).string());
    return out;
}

sheet_list imghelper::collectSheets(const std::string& base, std::vector<sheet_request>& requests) {
    sheet_list sheets;
    sheets.reserve(requests.size());
    for (auto& request : requests) {
        auto [module_name, image] = module_and_picture(base, request);
        // Written back to the caller's request, and only for atlas requests; those made from
        // `text` are left unchanged.
        if (!request.atlas.empty() && !request.image) request.image = image;
        sheet_entry entry;
        entry.module = module_name;
        auto module = atlas_add(module_name);  // the loader logs a module it cannot read
        if (module && module->is_object() && module->contains("images")) {
            entry.image_list = module;
        } else if (module) {
            const std::string picture = (baseDir / image).string();
            std::string error;
            // A descriptor that cannot be used leaves `sheet` null, and findEntryInSheets then
            // passes over the entry. A missing picture is only logged and the sheet is kept.
            entry.sheet = engine::ImageSheet::fromJson(picture, getSheet(*module), &error);
            if (!entry.sheet) engine::log_line("collectSheets: " + module_name + ": " + error);
            else if (!std::filesystem::is_regular_file(picture))
                engine::log_line("collectSheets: " + module_name + ": no sheet picture " + picture);
            entry.sheet_info = module;
        }
        // Pushed even when nothing could be loaded, so entry i always belongs to request i and the
        // search order follows the request order.
        sheets.push_back(std::move(entry));
    }
    return sheets;
}

// The pointer leads into `sheets`, so it must not be used after that list is changed or destroyed.
const sheet_entry* imghelper::findEntryInSheets(const std::string& name, const sheet_list& sheets) {
    for (const auto& entry : sheets) {
        if (entry.is_image_list()) {
            const json* images = images_of(entry);
            // Only the key is tested: a malformed record still matches, and the caller then gets
            // nothing instead of a picture from a later entry.
            if (images && images->contains(name)) return &entry;
        } else if (entry.sheet && entry.sheet_info && getFrameIndex(*entry.sheet_info, name)) {
            return &entry;
        }
    }
    return nullptr;
}

std::shared_ptr<engine::Image> imghelper::findInSheets(const std::string& name, const sheet_list& sheets, double x,
                                                       double y, engine::Group* group) {
    const sheet_entry* entry = findEntryInSheets(name, sheets);
    if (!entry) {
        not_found(name);
        return nullptr;
    }
    if (entry->is_image_list()) {
        const auto data = read_triple(*entry, name);
        if (!data) return nullptr;
        auto img = newImg({.path = data->path, .w = data->w, .h = data->h, .x = x, .y = y, .group = group});
        if (img) img->props()["frame_name"] = name;
        return img;
    }
    // No size is passed, as newImg ignores w and h for a sheet frame.
    return newImg({.path = name, .x = x, .y = y, .sheet = entry->sheet, .sheet_info = entry->sheet_info, .group = group});
}

std::optional<image_data> imghelper::findDataInSheets(const std::string& name, const sheet_list& sheets) {
    const sheet_entry* entry = findEntryInSheets(name, sheets);
    if (!entry) {
        not_found(name);
        return std::nullopt;
    }
    if (entry->is_image_list()) return read_triple(*entry, name);
    // Safe to dereference, because findEntryInSheets accepts a packed sheet only when
    // getFrameIndex finds the name.
    const int position = *getFrameIndex(*entry->sheet_info, name);
    const json* frames = engine::field(getSheet(*entry->sheet_info), "frames");
    // Positions count from 1 and the array from 0: position 3 reads frames[2], while 0 or size + 1
    // is refused.
    if (!frames || !frames->is_array() || position < 1 || position > static_cast<int>(frames->size()) ||
        !(*frames)[position - 1].is_object()) {
        engine::log_line("findDataInSheets: frame " + name + " has no record in its sheet");
        return std::nullopt;
    }
    const json& frame = (*frames)[position - 1];
    const auto num = [&](const char* key) {
        const json* v = engine::field(frame, key);
        return v && v->is_number() ? v->get<double>() : 0.0;
    };
    return image_data{name, num("width"), num("height")};
}

std::shared_ptr<engine::Image> imghelper::newImg(const image_params& params) {
    if (params.path.empty()) throw ParamsError("No param path!");
    auto& display = gb().runtime->display();
    std::shared_ptr<engine::Image> img;
    // Both are needed for a frame lookup; with only one of them, `path` is taken as a file. An
    // empty path throws, whereas a picture that cannot be made is logged and gives null.
    if (params.sheet && params.sheet_info) {
        const auto position = getFrameIndex(*params.sheet_info, params.path);
        if (!position) {
            engine::log_line("newImg: frame " + params.path + " is not in the sheet's frame index");
            return nullptr;
        }
        img = display.newImage(params.sheet, *position, params.group);
        if (!img) {
            engine::log_line("newImg: sheet " + params.sheet->path() + " has no frame " + std::to_string(*position) +
                             " (" + params.path + ")");
            return nullptr;
        }
        img->props()["frame_name"] = params.path;
    } else {
        const std::string full = (params.baseDir.value_or(baseDir) / params.path).string();
        img = display.newImage(full, params.w, params.h, params.group);
        if (!img) {
            engine::log_line("newImg: cannot read " + full);
            return nullptr;
        }
        // Keeps the path as the caller gave it, without the base folder.
        img->props()["filepath"] = params.path;
    }
    img->x = params.x;
    img->y = params.y;
    return img;
}

std::shared_ptr<button_element> imghelper::newButtonFromElement(button_params params) {
    if (!params.btn) throw ParamsError("No param btn!");
    if (!params.onRelease) throw ParamsError("No param onRelease!");
    engine::DisplayObject& btn = *params.btn;
    // The anchor moves to the centre and the object stays where it is on screen. A group draws
    // its children from its origin whatever its anchor, so only its anchor changes.
    if (btn.anchorX() != 0.5) {
        // Must come before setAnchorX, since it uses the old anchor. With anchor 0, width 100,
        // xScale 2 and x = 10, the centre lies at 10 + 0.5 * 100 * 2 = 110.
        if (!btn.isGroup()) btn.x += (0.5 - btn.anchorX()) * btn.width() * btn.xScale;
        btn.setAnchorX(0.5);
    }
    if (btn.anchorY() != 0.5) {
        if (!btn.isGroup()) btn.y += (0.5 - btn.anchorY()) * btn.height() * btn.yScale;
        btn.setAnchorY(0.5);
    }

    auto state = std::make_shared<button_element>();
    state->btn = params.btn;
    state->onRelease = std::move(params.onRelease);
    auto guard_open = std::make_shared<bool>(true);
    // Fixed when the button is made, unlike onRelease and disableClick, which are read from the
    // state at each touch.
    const button_options options{params.clickScale, std::move(params.scrollView), params.filterMultiClick,
                                 params.filterMultiClick_timeout};
    const bool handled = !params.noCancelEvent;
    // The listener holds the state strongly and the state holds the object weakly, so the object
    // and its own listener do not keep each other alive.
    state->touchHandler = btn.addTouchListener([state, guard_open, options, handled](engine::TouchEvent& e) {
        const auto keep = state;  // the action may drop the button
        if (auto object = keep->btn.lock(); object && !keep->disableClick && *guard_open)
            button_touch(e, *object, *keep, options, guard_open);
        // The answer is the same while the button is disabled or its guard is closed, so such a
        // touch is still reported as handled unless noCancelEvent was set.
        return handled;
    });
    return state;
}

}  // namespace zef
