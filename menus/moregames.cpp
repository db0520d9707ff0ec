/*
 * Fetches a JSON list of games over https, stores it in the settings and downloads its pictures
 * under fixed file names, then builds an open button and a panel from what is stored. Setup
 * promotes a waiting main icon, sends the request and checks the files; the answer is handled
 * later, as the runtime's service drives the Http object. The "updated" stamp links the two
 * halves: a matching stamp stops a repeat download, and a failed file check erases it. An open
 * panel lives in a shared panel_state held by its handlers, so it does not need the instance.
 */
#include "menus/moregames.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/core/log.h"
#include "engine/data/json.h"
#include "engine/widgets/scroll_view.h"
#include "frame/globdata.h"
#include "frame/imghelper.h"
#include "frame/main.h"
#include "menus/parentcontrol.h"

namespace zef {

using nlohmann::json;

namespace {

constexpr double kCentreX = engine::Screen::kContentWidth / 2;
constexpr double kCentreY = engine::Screen::kContentHeight / 2;
// Sizes before scaling. The banner in show() repeats the width as a literal 910, so the two have
// to change together.
constexpr double kPanelW = 910, kPanelH = 585;

constexpr const char* kMainIcon = "moregames_main_ico.png";
constexpr const char* kMainIcon2x = "moregames_main_ico@2x.png";
// Downloads of the main icon go to the new names; init renames them over the current ones at its
// next run.
constexpr const char* kNewMainIcon = "moregames_main_ico_new.png";
constexpr const char* kNewMainIcon2x = "moregames_main_ico_new@2x.png";
constexpr const char* kBanner = "moregames_banner.jpg";
constexpr const char* kBanner2x = "moregames_banner@2x.jpg";

// The number k is the position in the "icons" array plus one, so the first icon is file 1.
// Downloading, checking and showing all count this way and must stay in step.
std::string icon_file(std::size_t k) { return "moregames_ico_" + std::to_string(k) + ".png"; }
std::string icon_file2x(std::size_t k) { return "moregames_ico_" + std::to_string(k) + "@2x.png"; }
std::string caption_file(std::size_t k) { return "moregames_txt_" + std::to_string(k) + ".png"; }
std::string caption_file2x(std::size_t k) { return "moregames_txt_" + std::to_string(k) + "@2x.png"; }

bool is_https(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    // Refuses the bare scheme as well as shorter texts, and keeps url[i] below within range. The
    // comparison ignores case on the url's side only, so the scheme constant must stay in lower
    // case.
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

// Lets update() append a path that begins with a slash without doubling it: "host//" becomes
// "host". Text made of slashes alone becomes empty, which is_https then refuses.
std::string without_trailing_slash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string url_encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // The unsigned cast keeps bytes above 127 from turning negative where char is signed,
        // which would break both isalnum and the table index. A space, 0x20, gives indexes 2 and 0
        // and so "%20"; a multi-byte character is encoded byte by byte.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// --- The list's shape ----------------------------------------------------------------------------

bool absent_or(const json& record, const char* key, bool (*kind)(const json&)) {
    // A missing key and an explicit null both pass. On a value that is not an object, find returns
    // end(), so it would pass too; callers therefore test is_object first.
    auto it = record.find(key);
    return it == record.end() || it->is_null() || kind(*it);
}

bool is_text(const json& v) { return v.is_string(); }
bool is_size(const json& v) { return v.is_number() && v.get<double>() >= 0.0; }
// Stamps are compared for equality and not ordered, so text and numbers both serve.
bool is_stamp(const json& v) { return v.is_string() || v.is_number(); }

bool texts_only(const json& record, std::initializer_list<const char*> keys) {
    if (!record.is_object()) return false;
    return std::all_of(keys.begin(), keys.end(), [&](const char* k) { return absent_or(record, k, is_text); });
}

bool is_pictures(const json& v) { return texts_only(v, {"img", "img2x"}); }
bool is_banner(const json& v) { return texts_only(v, {"img", "img2x", "link"}); }
bool is_icon(const json& v) {
    return texts_only(v, {"img", "img2x", "txt", "txt2x", "link"}) && absent_or(v, "txt_w", is_size) &&
           absent_or(v, "txt_h", is_size);
}
// One malformed icon makes the whole array fail, and with it the whole list.
bool is_icons(const json& v) {
    return v.is_array() && v.size() <= moregames::max_icons && std::all_of(v.begin(), v.end(), is_icon);
}

// The text at key, or nothing.
const std::string* text_at(const json& record, const char* key) {
    // The result points at the string inside the JSON value and is not a copy, so it must be used
    // before that value changes or goes away.
    const json* v = engine::field(record, key);
    return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

// --- The panel -----------------------------------------------------------------------------------

// One open panel. Its buttons and the back key hold it; it holds its display group only weakly.
struct panel_state {
    std::function<void()> saved_back;
    // Weak because the group's buttons hold this state through their handlers; a strong pointer
    // back would form a cycle that keeps both alive.
    std::weak_ptr<engine::Group> group;
    std::weak_ptr<engine::DisplayObject> strip;
    engine::UrlOpener opener;
    // Set once when the panel goes away. Handlers and gate answers that arrive afterwards test it
    // and do nothing.
    bool closed = false;
};

using panel_ptr = std::shared_ptr<panel_state>;

// Shared by closing and by following a link. It does not test closed itself, so both callers do; a
// second run would overwrite a back handler installed since the first.
void remove_panel(const panel_ptr& p) {
    p->closed = true;
    if (auto strip = p->strip.lock()) strip->removeSelf();
    gb().onKeyBack = p->saved_back;
    if (auto group = p->group.lock()) group->removeSelf();
}

void close_panel(const panel_ptr& p) {
    if (p->closed) return;
    remove_panel(p);
    gb().analytics.logEvent("moregames_closed");
}

// The time is added when the link is followed, not when the panel is built. Removal goes through
// remove_panel and not close_panel, so a followed link logs its own event without
// "moregames_closed".
void open_link(const panel_ptr& p, const std::string& link, const char* event) {
    if (p->closed) return;
    const std::string address = moregames::with_time(link, gb().system->clock_seconds());
    remove_panel(p);
    gb().analytics.logEvent(event, {{"link", address}});
    engine::open_url(address, p->opener);
}

// A release that asks the gate before opening the link; a cancelled gate leaves the panel open.
release_action gated_link(const panel_ptr& p, const moregames::gate& gate, std::string link, const char* event) {
    // The handler owns copies of the gate and the link, so it works without the instance, and a
    // later change to parent_control does not reach an open panel. An empty gate means the link
    // stays shut. The event is kept as a bare pointer, so it must outlive the handler, as the
    // string literals passed by show() do.
    return [p, gate, link = std::move(link), event](const engine::TouchEvent*) {
        if (p->closed || !gate) return;
        gate([p, link, event] { open_link(p, link, event); },
             [p] {
                 // Puts the panel's back handler in place again after the gate, whatever the gate
                 // left there. A closed panel must not do this, or it would displace the handler
                 // restored by remove_panel.
                 if (!p->closed) gb().onKeyBack = [p] { close_panel(p); };
             });
    };
}

}  // namespace

// --- The instance --------------------------------------------------------------------------------

moregames::moregames(token, moregames_settings settings)
    : server_(without_trailing_slash(std::move(settings.maker_server))),
      opener_(std::move(settings.opener)),
      http_(std::make_unique<engine::Http>(std::move(settings.http))),
      runtime_(gb().runtime) {
    // The service captures the raw Http pointer, which stays the same for the life of http_. It
    // must be removed before http_ is destroyed.
    engine::Http* http = http_.get();
    service_ = runtime_->addService([http](double) { http->update(); });
}

moregames::~moregames() {
    // The service goes first, since it would otherwise be left with a dangling pointer to the Http
    // object.
    runtime_->removeService(service_);
    http_.reset();
}

std::shared_ptr<moregames> moregames::init(const std::string& game_id, moregames_settings settings) {
    // The instance has to be owned by a shared_ptr, because getOpenButton calls weak_from_this.
    auto self = std::make_shared<moregames>(token{}, std::move(settings));
    globdata& gd = *gb().GD;
    auto stored = gd.settings.find("moregames");
    // After this block the stored value has the shape that checkFiles and show read. The empty
    // object put in its place is itself a valid list, as every field is optional.
    if (stored == gd.settings.end() || !is_list(*stored)) {
        if (stored != gd.settings.end()) engine::log_line("moregames: the stored list is damaged; it is forgotten");
        gd.settings["moregames"] = json::object();
        gd.save();
    }
    // Runs before checkFiles, so a main icon that so far exists only under its new name counts as
    // present in this run.
    self->promote(kNewMainIcon, kMainIcon);
    self->promote(kNewMainIcon2x, kMainIcon2x);
    self->parent_control = [](gate_action success, gate_action cancel) {
        parentcontrol::init(std::move(success), std::move(cancel));
    };
    self->update(game_id);
    // May erase the stored stamp. The request just sent does not carry that stamp; it is compared
    // when the answer is handled.
    self->checkFiles();
    // Taking the smaller ratio keeps both directions within the content area. For content of 1024
    // by 768 the ratios are about 0.90 and 1, so the scale is about 0.90.
    self->scale = std::min(engine::Screen::kContentWidth / 1136.0, engine::Screen::kContentHeight / 768.0);
    return self;
}

void moregames::promote(const std::string& from, const std::string& to) const {
    // Having nothing to promote is the ordinary case and is not logged. If the rename fails, the
    // run goes on.
    if (!fileExists(from)) return;
    // The rename replaces the old picture in one step.
    const engine::FileStatus status = gb().files->rename(from, to);
    if (!status.ok()) engine::log_line("moregames: cannot rename " + from + ": " + status.error);
}

bool moregames::fileExists(const std::string& name) const { return gb().files->exists(name, engine::Folder::documents); }

bool moregames::busy() const { return !http_->idle(); }

void moregames::update(const std::string& game_id) {
    if (!is_https(server_)) {
        engine::log_line("moregames: no https maker server is configured; the list is not asked for");
        return;
    }
    // Encoding keeps a value from adding parameters of its own: "a&b" is sent as "a%26b".
    const std::string url = server_ + "/icons/get.php?game=" + url_encode(game_id) +
                            "&store=" + url_encode(gb().system->target_store()) +
                            "&time=" + std::to_string(gb().system->clock_seconds());
    // Capturing this is tied to ownership: the Http object belongs to the instance and is
    // destroyed in its destructor.
    http_->get(url, {}, [this](const engine::HttpResponse& answer) { onListAnswer(answer); });
}

bool moregames::is_list(const json& list) {
    return list.is_object() && absent_or(list, "updated", is_stamp) && absent_or(list, "main", is_pictures) &&
           absent_or(list, "banner", is_banner) && absent_or(list, "icons", is_icons);
}

void moregames::onListAnswer(const engine::HttpResponse& answer) {
    // Each early return from here to the shape check leaves the stored list and the pictures as
    // they were.
    if (answer.network_error || answer.status < 200 || answer.status >= 300) return;  // the network layer logged it
    engine::JsonParse parsed = engine::parse_json(answer.body);
    if (!parsed.ok()) {
        engine::log_line("moregames: the list answer is not JSON; ignored");
        return;
    }
    json& list = parsed.value;
    if (!is_list(list)) {
        engine::log_line("moregames: the list answer is not a list of games; ignored");
        return;
    }
    // A list without a version stamp gets the current time and always counts as changed, even
    // when the stored one was stamped in the same second.
    const bool stamped = engine::field(list, "updated") != nullptr;
    if (!stamped) list["updated"] = gb().system->clock_seconds();
    globdata& gd = *gb().GD;
    const json* stored = engine::field(gd.settings, "moregames");
    const json* stored_updated = stored ? engine::field(*stored, "updated") : nullptr;
    // Equality is the whole test, so an older stamp also counts as a change, and the text "5"
    // differs from the number 5.
    if (stamped && stored_updated && *stored_updated == list["updated"]) return;
    // Saved before the pictures arrive. If a needed file is still missing at the next init,
    // checkFiles drops the stamp and the same list is accepted again.
    gd.settings["moregames"] = list;
    gd.save();
    downloadAll(list);
}

void moregames::download(const json& record, const char* key, const std::string& file_name) {
    const std::string* url = text_at(record, key);
    // A picture without an address is skipped silently; the other pictures are still asked for.
    if (!url) return;
    if (!is_https(*url)) {
        engine::log_line("moregames: not an https address; " + file_name + " is not downloaded");
        return;
    }
    http_->download(*url, gb().files->documents_dir(), file_name);
}

void moregames::downloadAll(const json& list) {
    if (const json* main = engine::field(list, "main")) {
        download(*main, "img", kNewMainIcon);
        download(*main, "img2x", kNewMainIcon2x);
    }
    if (const json* banner = engine::field(list, "banner")) {
        download(*banner, "img", kBanner);
        download(*banner, "img2x", kBanner2x);
    }
    if (const json* icons = engine::field(list, "icons")) {
        // Files are named by position, so a new list overwrites the pictures of the old one. A
        // shorter list leaves the higher-numbered files behind, where nothing reads them.
        for (std::size_t k = 1; k <= icons->size(); ++k) {
            const json& icon = (*icons)[k - 1];
            download(icon, "img", icon_file(k));
            download(icon, "img2x", icon_file2x(k));
            download(icon, "txt", caption_file(k));
            download(icon, "txt2x", caption_file2x(k));
        }
    }
}

void moregames::checkFiles() {
    globdata& gd = *gb().GD;
    json& stored = gd.settings["moregames"];
    // The main icon and the banner are required even if the list does not name them. The @2x files
    // are not checked, so a missing one leaves all_ok true.
    all_ok = fileExists(kMainIcon) && fileExists(kBanner);
    const json* icons = engine::field(stored, "icons");
    if (!icons || !icons->is_array()) all_ok = false;
    // Testing all_ok first protects the use of icons, which may be null here, and ends the loop at
    // the first missing file.
    for (std::size_t k = 1; all_ok && k <= icons->size(); ++k) {
        const json& icon = (*icons)[k - 1];
        if (!fileExists(icon_file(k)) || (text_at(icon, "txt") && !fileExists(caption_file(k)))) all_ok = false;
    }
    // Without the stamp, onListAnswer cannot find a match and takes the next valid answer as new.
    // Testing for the key avoids saving again when it is already gone.
    if (!all_ok && stored.is_object() && stored.contains("updated")) {
        stored.erase("updated");
        gd.save();
    }
}

engine::DisplayObjectPtr moregames::getOpenButton() {
    // Finished downloads do not update all_ok; checkFiles has to run again before a button can
    // appear.
    if (!all_ok) return nullptr;
    imghelper& ih = *gb().ih;
    auto img = ih.newImg({.path = kMainIcon, .w = 128, .h = 128, .baseDir = gb().files->documents_dir()});
    if (!img) return nullptr;
    img->name = "moregames_open";
    img->xScale = img->yScale = scale;
    // The button does not keep the instance alive; a press after the instance is gone does
    // nothing.
    std::weak_ptr<moregames> weak = weak_from_this();
    ih.newButtonFromElement({.btn = img, .onRelease = [weak](const engine::TouchEvent*) {
                                 if (auto self = weak.lock()) self->show();
                             }});
    return img;
}

std::string moregames::with_time(const std::string& link, std::int64_t seconds) {
    const std::size_t hash = link.find('#');
    const std::string base = link.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? "" : link.substr(hash);
    // "a" becomes "a?time=5", "a?b=1#c" becomes "a?b=1&time=5#c", and "a?" gets no extra joint.
    // back() is reached only when a "?" was found, so base is not empty there.
    std::string joint = "&";
    if (base.find('?') == std::string::npos) joint = "?";
    else if (base.back() == '?' || base.back() == '&') joint = "";
    return base + joint + "time=" + std::to_string(seconds) + fragment;
}

void moregames::show() {
    GB& g = gb();
    imghelper& ih = *g.ih;
    const auto documents = g.files->documents_dir();
    // A copy, so the record and link pointers taken below stay valid while the panel is built,
    // whatever happens to the settings.
    const json stored = g.GD->settings.value("moregames", json::object());

    // 1.-2. The event, the back key, and the panel's group above the current scene.
    g.analytics.logEvent("moregames_opened");
    auto p = std::make_shared<panel_state>();
    // Must be read before the panel installs its own back handler at the end of the build.
    p->saved_back = g.onKeyBack;
    p->opener = opener_;
    auto group = g.runtime->display().newGroup();
    group->name = group_name;
    p->group = group;
    dim_overlay(*group);
    auto box = g.runtime->display().newGroup(group.get());
    box->name = "panel";

    // 3. The panel picture.
    const double left = kCentreX - kPanelW / 2, top = kCentreY - kPanelH / 2;
    if (auto bg = ih.newImg({.path = "res/moregames/bg.jpg", .w = kPanelW, .h = kPanelH, .group = box.get()})) {
        bg->setAnchor(0.5, 0.5);
        bg->x = kCentreX;
        bg->y = kCentreY;
    }

    // 4. The banner, a link when the list gives one.
    const json* banner_record = engine::field(stored, "banner");
    auto banner = ih.newImg(
        {.path = kBanner, .w = 910, .h = 350, .x = left, .y = top, .group = box.get(), .baseDir = documents});
    if (banner) {
        banner->name = "moregames_banner";
        if (const std::string* link = banner_record ? text_at(*banner_record, "link") : nullptr)
            ih.newButtonFromElement({.btn = banner,
                                     .onRelease = gated_link(p, parent_control, *link, "moregames_banner_click"),
                                     .clickScale = 1.0});
    }

    // 5.-6. The icon strip; an icon without a link keeps its slot empty.
    auto strip = engine::ScrollView::make(g.runtime->input(), 880, 235, box.get());
    strip->name = "moregames_strip";
    strip->x = left + 20;
    // The strip starts at top + 585 - 235 = top + 350, just where the banner of height 350 ends.
    strip->y = top + kPanelH - 235;
    p->strip = strip;
    const json* icons = engine::field(stored, "icons");
    for (std::size_t k = 1; icons && icons->is_array() && k <= icons->size(); ++k) {
        const json& icon = (*icons)[k - 1];
        const std::string* link = text_at(icon, "link");
        if (!link) continue;
        // Each slot is the 128-wide icon plus a gap of 60, so x runs 40, 228, 416. The slot
        // follows k, not the number of icons drawn.
        const double x = 40 + 188 * static_cast<double>(k - 1), y = 15;
        auto img = ih.newImg(
            {.path = icon_file(k), .w = 128, .h = 128, .x = x, .y = y, .group = &strip->content(), .baseDir = documents});
        if (!img) continue;
        img->name = "moregames_icon_" + std::to_string(k);
        ih.newButtonFromElement({.btn = img, .onRelease = gated_link(p, parent_control, *link, "moregames_icon_click")});
        const json* w = engine::field(icon, "txt_w");
        const json* h = engine::field(icon, "txt_h");
        // An icon lacking its caption text or either size is still shown and still works as a
        // button.
        if (!text_at(icon, "txt") || !w || !h) continue;
        if (auto caption = ih.newImg({.path = caption_file(k), .w = w->get<double>(), .h = h->get<double>(),
                                      .group = &strip->content(), .baseDir = documents})) {
            // Anchored at the middle of its top edge, the caption is centred under the icon
            // whatever its width: x + 64 is half of 128, and its top lies at 15 + 128 + 10 = 153.
            caption->setAnchor(0.5, 0.0);
            caption->x = x + 64;
            caption->y = y + 128 + 10;
        }
    }

    // 7. The close button, which the back key presses too.
    if (auto back = ih.newImg({.path = "res/moregames/button_back.png", .w = 89, .h = 89, .x = left + 20, .y = top + 20,
                               .group = box.get()})) {
        back->name = "moregames_close";
        ih.newButtonFromElement({.btn = back, .onRelease = [p](const engine::TouchEvent*) { close_panel(p); }});
    }
    // Set outside the block above, so the back key closes the panel even if the button picture did
    // not load.
    g.onKeyBack = [p] { close_panel(p); };

    // 8. The panel scaled and centred.
    box->xScale = box->yScale = scale;
    // A local point c lands at box position + c * scale, so subtracting the scaled middle of the
    // bounds brings that middle to the screen centre. With a middle of 512, a scale of 0.9 and a
    // centre of 512, x is 51.2, and 51.2 + 460.8 = 512. Empty bounds have no middle to use, so the
    // box then stays where it is.
    const engine::Bounds b = box->localBounds();
    if (!b.empty()) {
        box->x = kCentreX - (b.xMin + b.xMax) / 2 * scale;
        box->y = kCentreY - (b.yMin + b.yMax) / 2 * scale;
    }
}

}  // namespace zef
