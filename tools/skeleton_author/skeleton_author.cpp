/*
 * Turns a line-based description of a skeleton into an export in JSON and writes it to disk when
 * its bytes have changed. Each line is split into words, sorted into positional words and options
 * by a Statement, and passed to the Author handler for its keyword, which adds to JSON tables
 * shared by all the handlers. Names are checked against what earlier lines declared, so bones come
 * before the slots, children and weights that use them, and an animation before its keys.
 * Attachments that were named but never defined are filled in after the last line. Errors travel
 * as exceptions up to author_export, which turns them into null JSON and a message.
 */
#include "skeleton_author.h"

#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace skeleton_author {

namespace {

using nlohmann::json;

// A distinct type lets keyValue catch a badly written number without also swallowing other
// exceptions.
struct Mistake : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn, it can end a function such as truth that has no value left to return.
[[noreturn]] void fail(const std::string& what) { throw Mistake(what); }

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. The
// result therefore has at least one element, which lets skin read pair[0] without a size check.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// The whole text has to be consumed, so "1.5x" and an empty text both fail. from_chars ignores the
// locale, which keeps the decimal point a point on every machine.
double number(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) fail("\"" + text + "\" is not a number");
    return value;
}

// An empty text gives an empty list, but an empty part between commas fails in number.
json numbers(const std::string& text) {
    json list = json::array();
    if (text.empty()) return list;
    for (const std::string& part : split(text, ',')) list.push_back(number(part));
    return list;
}

bool truth(const std::string& text) {
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    fail("\"" + text + "\" is not true or false");
}

// The digits are passed on as written, with their upper or lower case kept.
std::string colour(const std::string& text) {
    bool ok = text.size() == 8 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!ok) fail("colour \"" + text + "\" is not RRGGBBAA");
    return text;
}

// A statement's words after the keyword: positional ones and name=value options.
struct Statement {
    std::vector<std::string> args;
    // A name given twice on one line keeps its last value.
    std::map<std::string, std::string> options;
    // Names that a handler has taken; finish compares them with options.
    std::set<std::string> used;

    // w must hold at least the keyword, since w[0] is read for every further word; run skips empty
    // lines before it gets here.
    explicit Statement(const std::vector<std::string>& w) {
        for (size_t i = 1; i < w.size(); ++i) {
            // Only the first '=' separates, so "string=a=b" is the option "string" with the value
            // "a=b".
            size_t eq = w[i].find('=');
            // "KEY=IMAGE" pairs of a skin line stay positional.
            if (eq != std::string::npos && w[0] != "skin") {
                options[w[i].substr(0, eq)] = w[i].substr(eq + 1);
            } else {
                args.push_back(w[i]);
            }
        }
    }

    // The reference points into args and lives as long as the Statement.
    const std::string& arg(size_t i, const char* what) const {
        if (i >= args.size()) fail(std::string("missing ") + what);
        return args[i];
    }

    bool has(const std::string& name) const { return options.count(name) > 0; }

    // Throws when the option is absent, so callers ask has first. Taking an option is also what
    // marks it as known for this kind of statement.
    std::string take(const std::string& name) {
        used.insert(name);
        return options.at(name);
    }

    // Copies numeric options into the JSON object under the same names.
    void numbersInto(json& out, std::initializer_list<const char*> names) {
        // An absent option leaves the field alone, so defaults or values from an earlier line stay
        // in place.
        for (const char* name : names) {
            if (has(name)) out[name] = number(take(name));
        }
    }

    // Has to run after the handler: an option counts as unknown when nothing took it. A new option
    // must therefore be read with take, not just tested with has.
    void finish() const {
        for (const auto& [name, value] : options) {
            if (!used.count(name)) fail("unknown option \"" + name + "\"");
        }
    }
};

class Author {
public:
    explicit Author(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Handlers may leave half-built entries behind when they fail, which does no harm because the
    // exception ends the run and no export is returned.
    json run(std::string_view description) {
        std::istringstream in{std::string(description)};
        std::string line;
        // Blank and comment lines count too, so the number in a message matches the text.
        for (int number = 1; std::getline(in, line); ++number) {
            // Cuts at the first '#' wherever it stands, even inside a value. Without one, find
            // gives npos and substr keeps the whole line.
            line = line.substr(0, line.find('#'));
            auto w = words(line);
            if (w.empty()) continue;
            try {
                // Exceptions other than Mistake, such as those from the JSON library, also get the
                // line number below.
                statement(w);
            } catch (const std::exception& e) {
                fail("line " + std::to_string(number) + ": " + e.what());
            }
        }
        // Waits for the last line, because a region, mesh or skin further down may still supply an
        // attachment that a slot named earlier.
        addMissingRegions();
        json out;
        out["skeleton"] = json::object();
        out["bones"] = bones_;
        out["slots"] = slots_;
        out["skins"] = skins_;
        out["events"] = events_;
        out["animations"] = animations_;
        // Merged last so that a data key is compared with every field set above. A clash is found
        // after the loop over the lines and so carries no line number.
        for (const auto& [key, value] : data_.items()) {
            if (out.contains(key)) fail("data key \"" + key + "\" is a field of the export");
            out[key] = value;
        }
        return out;
    }

private:
    // The keyword picks the handler, and the check for leftover options follows in one place for
    // all kinds.
    void statement(const std::vector<std::string>& w) {
        Statement s(w);
        const std::string& kind = w[0];
        if (kind == "bone") {
            bone(s);
        } else if (kind == "slot") {
            slot(s);
        } else if (kind == "region") {
            region(s);
        } else if (kind == "mesh" || kind == "skinnedmesh") {
            mesh(s, kind == "skinnedmesh");
        } else if (kind == "skin") {
            skin(s);
        } else if (kind == "event") {
            event(s);
        } else if (kind == "anim") {
            const std::string& name = s.arg(0, "animation name");
            if (animations_.contains(name)) fail("animation \"" + name + "\" is defined twice");
            // The entry is made at once, so an animation without keys still appears in the export
            // and a second one of that name is caught.
            animations_[name] = json::object();
            animation_ = name;
        } else if (kind == "rotate" || kind == "translate" || kind == "scale" || kind == "flipX" || kind == "flipY") {
            boneKeys(kind, s);
        } else if (kind == "attachment" || kind == "color") {
            slotKeys(kind, s);
        } else if (kind == "emit") {
            emit(s);
        } else if (kind == "order") {
            order(s);
        } else if (kind == "data") {
            data(s);
        } else {
            fail("unknown statement \"" + kind + "\"");
        }
        s.finish();
    }

    // A parent must already be defined, so in bones_ it stands before its children.
    void bone(Statement& s) {
        const std::string& name = s.arg(0, "bone name");
        if (boneIndex_.count(name)) fail("bone \"" + name + "\" is defined twice");
        json b = {{"name", name}};
        if (s.args.size() > 1) {
            const std::string& parent = s.args[1];
            // The second word may be a flag instead of a parent: "bone root flipX" makes a bone
            // without a parent that is flipped.
            if (parent == "flipX" || parent == "flipY") {
                b[parent] = true;
            } else {
                if (!boneIndex_.count(parent)) fail("unknown parent bone \"" + parent + "\"");
                b["parent"] = parent;
            }
        }
        for (size_t i = 2; i < s.args.size(); ++i) {
            if (s.args[i] != "flipX" && s.args[i] != "flipY") fail("unexpected \"" + s.args[i] + "\"");
            b[s.args[i]] = true;
        }
        s.numbersInto(b, {"length", "x", "y", "rotation", "scaleX", "scaleY"});
        // The name=value form is applied after the bare words and overrides them.
        for (const char* flag : {"flipX", "flipY", "inheritScale", "inheritRotation"}) {
            if (s.has(flag)) b[flag] = truth(s.take(flag));
        }
        // Taken before the push, the size is the position the bone is about to get: 0 for the
        // first one, 1 for the next. Skinned meshes refer to bones by this number.
        boneIndex_[name] = static_cast<int>(bones_.size());
        bones_.push_back(b);
    }

    void slot(Statement& s) {
        const std::string& name = s.arg(0, "slot name");
        if (slotNames_.count(name)) fail("slot \"" + name + "\" is defined twice");
        const std::string& bone = s.arg(1, "bone of the slot");
        if (!boneIndex_.count(bone)) fail("unknown bone \"" + bone + "\"");
        json slot = {{"name", name}, {"bone", bone}};
        if (s.args.size() > 2) {
            slot["attachment"] = s.args[2];
            // Remembered so that addMissingRegions can create the attachment if no skin ends up
            // holding it.
            wanted_.push_back({name, s.args[2]});
        }
        if (s.has("color")) slot["color"] = colour(s.take("color"));
        if (s.has("blend")) {
            std::string blend = s.take("blend");
            if (blend != "normal" && blend != "additive" && blend != "multiply" && blend != "screen") fail("unknown blend \"" + blend + "\"");
            slot["blend"] = blend;
        }
        slotNames_.insert(name);
        slots_.push_back(slot);
    }

    // Hands back its own argument, so the reference is valid only as long as the caller's string.
    const std::string& knownSlot(const std::string& name) const {
        if (!slotNames_.count(name)) fail("unknown slot \"" + name + "\"");
        return name;
    }

    // Missing levels are created on the way, so a new attachment comes back as null. region relies
    // on that to tell a new entry from an existing one.
    json& attachmentEntry(Statement& s, const std::string& slot, const std::string& key) {
        std::string skin = s.has("skin") ? s.take("skin") : "default";
        return skins_[skin][knownSlot(slot)][key];
    }

    void region(Statement& s) {
        const std::string& slot = s.arg(0, "slot");
        const std::string& key = s.arg(1, "attachment key");
        json& a = attachmentEntry(s, slot, key);
        // Defaults go only into a new entry; a second line for the same slot, key and skin changes
        // just the options it gives.
        if (!a.is_object()) a = {{"width", 100}, {"height", 100}};
        if (s.has("image")) a["name"] = s.take("image");
        s.numbersInto(a, {"x", "y", "rotation", "scaleX", "scaleY", "width", "height"});
        if (s.has("color")) a["color"] = colour(s.take("color"));
    }

    void mesh(Statement& s, bool skinned) {
        const std::string& slot = s.arg(0, "slot");
        const std::string& key = s.arg(1, "attachment key");
        json& a = attachmentEntry(s, slot, key);
        // Unlike region, this replaces whatever the entry held before.
        a = {{"type", skinned ? "skinnedmesh" : "mesh"}, {"width", 100}, {"height", 100}};
        if (s.has("image")) a["name"] = s.take("image");
        a["uvs"] = s.has("uvs") ? numbers(s.take("uvs")) : fail_json("missing uvs=");
        a["triangles"] = s.has("triangles") ? numbers(s.take("triangles")) : fail_json("missing triangles=");
        // The uvs are a flat list of u,v pairs: 8 numbers mean 4 vertices.
        size_t count = a["uvs"].size() / 2;
        if (skinned) {
            if (!s.has("weights")) fail("missing weights=");
            a["vertices"] = weights(s.take("weights"), count);
        } else {
            if (!s.has("vertices")) fail("missing vertices=");
            a["vertices"] = numbers(s.take("vertices"));
            if (a["vertices"].size() != a["uvs"].size()) fail("vertices= and uvs= differ in count");
        }
        s.numbersInto(a, {"hull", "width", "height"});
        if (s.has("color")) a["color"] = colour(s.take("color"));
    }

    // Never returns; its json return type only lets it stand as one branch of a conditional
    // expression whose other branch is json.
    [[noreturn]] static json fail_json(const std::string& what) { fail(what); }

    // Flattens the weights into one list where each vertex is its bone count followed by bone
    // index, x, y and weight per bone. With root as bone 0 and arm as bone 1,
    // "root,1,2,0.5|arm,3,4,0.5;root,5,6,1" becomes 2, 0,1,2,0.5, 1,3,4,0.5, 1, 0,5,6,1.
    json weights(const std::string& text, size_t count) const {
        json out = json::array();
        auto vertices = split(text, ';');
        // A trailing ';' counts as one more, empty vertex and is caught here.
        if (vertices.size() != count) fail("weights= has " + std::to_string(vertices.size()) + " vertices, uvs= has " + std::to_string(count));
        for (const std::string& vertex : vertices) {
            auto parts = split(vertex, '|');
            out.push_back(parts.size());
            for (const std::string& part : parts) {
                auto values = split(part, ',');
                if (values.size() != 4) fail("weight \"" + part + "\" is not BONE,x,y,w");
                auto it = boneIndex_.find(values[0]);
                if (it == boneIndex_.end()) fail("unknown bone \"" + values[0] + "\"");
                out.push_back(it->second);
                for (size_t i = 1; i < 4; ++i) out.push_back(number(values[i]));
            }
        }
        return out;
    }

    void skin(Statement& s) {
        const std::string& skin = s.arg(0, "skin name");
        const std::string& slot = knownSlot(s.arg(1, "slot"));
        if (s.args.size() < 3) fail("missing attachments of the skin");
        for (size_t i = 2; i < s.args.size(); ++i) {
            auto pair = split(s.args[i], '=');
            // "KEY" gives one part and "KEY=IMAGE" two; "a=b=c" gives three and "=b" an empty key,
            // and both are refused.
            if (pair.size() > 2 || pair[0].empty()) fail("\"" + s.args[i] + "\" is not KEY or KEY=IMAGE");
            json& a = skins_[skin][slot][pair[0]];
            if (!a.is_object()) a = {{"width", 100}, {"height", 100}};
            if (pair.size() == 2) a["name"] = pair[1];
        }
    }

    void event(Statement& s) {
        const std::string& name = s.arg(0, "event name");
        json e = json::object();
        // The cast drops the fraction, so 2.9 becomes 2.
        if (s.has("int")) e["int"] = static_cast<int>(number(s.take("int")));
        if (s.has("float")) e["float"] = number(s.take("float"));
        if (s.has("string")) e["string"] = s.take("string");
        // Replaces an earlier entry of that name, including the empty one that emit creates.
        events_[name] = e;
    }

    json& animation() {
        if (animation_.empty()) fail("keys before any anim line");
        return animations_[animation_];
    }

    // Splits "T:VALUE~CURVE" and adds time and curve to the key.
    static std::string keyValue(const std::string& word, json& key) {
        // For "0.5:10,20~stepped" the key gets time 0.5 and curve "stepped", and "10,20" is
        // returned for the caller to interpret by kind.
        size_t colon = word.find(':');
        if (colon == std::string::npos) fail("key \"" + word + "\" is not TIME:VALUE");
        key["time"] = number(word.substr(0, colon));
        std::string value = word.substr(colon + 1);
        size_t tilde = value.find('~');
        if (tilde != std::string::npos) {
            std::string curve = value.substr(tilde + 1);
            value = value.substr(0, tilde);
            if (curve == "stepped") {
                key["curve"] = "stepped";
            } else {
                json points;
                // A bad number leaves points null, whose size is 0, so the check below reports it
                // with the same message as a wrong count.
                try {
                    points = numbers(curve);
                } catch (const Mistake&) {
                }
                if (points.size() != 4) fail("curve \"" + curve + "\" is not stepped or cx1,cy1,cx2,cy2");
                key["curve"] = points;
            }
        }
        return value;
    }

    // Keys may share a time but not go back: after 0.5, another 0.5 is accepted and 0.4 fails.
    // Several lines for the same target and kind extend one list, so the rule holds across them
    // too.
    static void append(json& keys, json key) {
        // A list reached for the first time through operator[] is null and becomes an array here.
        if (!keys.is_array()) keys = json::array();
        if (!keys.empty() && keys.back()["time"].get<double>() > key["time"].get<double>()) fail("keys go back in time");
        keys.push_back(std::move(key));
    }

    void boneKeys(const std::string& kind, Statement& s) {
        const std::string& bone = s.arg(0, "bone");
        if (!boneIndex_.count(bone)) fail("unknown bone \"" + bone + "\"");
        json& keys = animation()["bones"][bone][kind];
        for (size_t i = 1; i < s.args.size(); ++i) {
            json key;
            std::string value = keyValue(s.args[i], key);
            if (kind == "rotate") {
                key["angle"] = number(value);
            } else if (kind == "flipX" || kind == "flipY") {
                key[kind == "flipX" ? "x" : "y"] = truth(value);
                // flipX and flipY keys carry no curve; one that was given is still checked by
                // keyValue and then dropped.
                key.erase("curve");
            } else {
                json xy = numbers(value);
                if (xy.size() != 2) fail("\"" + value + "\" is not X,Y");
                key["x"] = xy[0];
                key["y"] = xy[1];
            }
            append(keys, std::move(key));
        }
    }

    void slotKeys(const std::string& kind, Statement& s) {
        const std::string& slot = knownSlot(s.arg(0, "slot"));
        json& keys = animation()["slots"][slot][kind];
        for (size_t i = 1; i < s.args.size(); ++i) {
            json key;
            std::string value = keyValue(s.args[i], key);
            if (kind == "attachment") {
                // An attachment key carries no curve either.
                key.erase("curve");
                if (value == "-") {
                    key["name"] = nullptr;
                } else {
                    key["name"] = value;
                    // Attachments shown only by an animation also need an entry in some skin.
                    wanted_.push_back({slot, value});
                }
            } else {
                key["color"] = colour(value);
            }
            append(keys, std::move(key));
        }
    }

    void emit(Statement& s) {
        json key = {{"time", number(s.arg(0, "time"))}, {"name", s.arg(1, "event name")}};
        // Reading args[1] directly is fine because arg has just checked that it exists.
        if (!events_.contains(s.args[1])) events_[s.args[1]] = json::object();
        if (s.has("int")) key["int"] = static_cast<int>(number(s.take("int")));
        if (s.has("float")) key["float"] = number(s.take("float"));
        if (s.has("string")) key["string"] = s.take("string");
        json& keys = animation()["events"];
        if (!keys.is_array()) keys = json::array();
        keys.push_back(std::move(key));
    }

    void order(Statement& s) {
        json key = {{"time", number(s.arg(0, "time"))}};
        // With a time alone the key has no "offsets" field at all, which stands for the setup
        // order.
        if (s.args.size() > 1) {
            json offsets = json::array();
            for (size_t i = 1; i < s.args.size(); ++i) {
                auto pair = split(s.args[i], ':');
                if (pair.size() != 2) fail("\"" + s.args[i] + "\" is not SLOT:OFFSET");
                offsets.push_back({{"slot", knownSlot(pair[0])}, {"offset", static_cast<int>(number(pair[1]))}});
            }
            key["offsets"] = offsets;
        }
        append(animation()["drawOrder"], std::move(key));
    }

    // Copies the top-level keys of a JSON file (beside the description) into the export.
    void data(Statement& s) {
        // Joining an absolute path replaces the folder; with an empty folder the name is relative
        // to the working directory.
        const std::filesystem::path file = folder_ / s.arg(0, "file name");
        std::ifstream in(file, std::ios::binary);
        if (!in) fail("cannot read " + file.string());
        // Exceptions are switched off, so broken JSON yields a discarded value, which is not an
        // object and fails the next check.
        const json record = json::parse(in, nullptr, false);
        if (!record.is_object()) fail(file.string() + " is not a JSON record");
        for (const auto& [key, value] : record.items()) {
            // Compares only with earlier data lines; clashes with the export's own fields are
            // found at the end of run.
            if (data_.contains(key)) fail("data key \"" + key + "\" is given twice");
            data_[key] = value;
        }
    }

    // An attachment held by any skin, named or default, is left alone. One wanted several times is
    // created once, since the later rounds find it in the default skin.
    void addMissingRegions() {
        for (const auto& [slot, key] : wanted_) {
            bool held = false;
            for (const auto& [skinName, skin] : skins_.items()) {
                // The slot is tested first so that skin[slot] is read only where it exists.
                if (skin.contains(slot) && skin[slot].contains(key)) held = true;
            }
            if (!held) skins_["default"][slot][key] = {{"width", 100}, {"height", 100}};
        }
    }

    json bones_ = json::array();
    json slots_ = json::array();
    // Nested as skin name, slot name, attachment key, then the attachment itself.
    json skins_ = json::object();
    json events_ = json::object();
    json animations_ = json::object();
    // Bone name to position in bones_; both must grow together.
    std::map<std::string, int> boneIndex_;
    std::set<std::string> slotNames_;
    std::vector<std::pair<std::string, std::string>> wanted_;  // slot, attachment key
    // The animation that key lines add to; empty until the first anim line.
    std::string animation_;
    std::filesystem::path folder_;
    // Kept apart from the export until the end of run, so the clash check sees the finished
    // fields.
    json data_ = json::object();
};

}  // namespace

// A successful run returns an object, so null always means failure. error may be null and is
// written only on failure; each call builds a new Author, so nothing carries over.
json author_export(std::string_view description, std::string* error, const std::filesystem::path& folder) {
    try {
        return Author(folder).run(description);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

bool author_file(const std::filesystem::path& description, const std::filesystem::path& out, std::string* error) {
    std::ifstream in(description, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + description.string();
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string mistake;
    // The description's own folder is passed on, so data lines find their files whatever the
    // working directory is.
    json result = author_export(text.str(), &mistake, description.parent_path());
    if (result.is_null()) {
        if (error) *error = description.string() + ": " + mistake;
        return false;
    }
    std::string written = result.dump(1) + "\n";
    {
        // Both files are handled in binary, so the comparison is byte for byte with no newline
        // translation. The inner scope closes this reader before the same path is opened for
        // writing.
        std::ifstream old(out, std::ios::binary);
        std::ostringstream oldText;
        if (old) oldText << old.rdbuf();
        if (old && oldText.str() == written) return true;  // unchanged: keep the file's time
    }
    // The error code is not examined: if the folder could not be made, opening the file fails and
    // the check after the write reports it.
    std::error_code ec;
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << written;
    if (!file) {
        if (error) *error = "cannot write " + out.string();
        return false;
    }
    return true;
}

}  // namespace skeleton_author
