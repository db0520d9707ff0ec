#pragma once
// Scenes and the scene manager. A scene is built in `create` into its view, shown ("will", then
// "did"), hidden ("will", then "did") when another scene is entered, and then destroyed: its view is
// released and the next entry makes the scene afresh and runs `create` again.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"

namespace engine {

enum class ScenePhase { Will, Did };

struct SceneEvent {
    ScenePhase phase = ScenePhase::Will;
    const nlohmann::json& params;  // the record given to gotoScene (an empty record when none)
    Group& view;
};

class Scene {
public:
    virtual ~Scene() = default;
    virtual void create(SceneEvent&) {}
    virtual void show(SceneEvent&) {}
    virtual void hide(SceneEvent&) {}
    virtual void destroy(SceneEvent&) {}
};

class SceneManager {
public:
    using Factory = std::function<std::unique_ptr<Scene>()>;
    // The picture files a scene is drawn from, named ahead of its making, so that a change to it can
    // start decoding them while the screen fades.
    using Pictures = std::function<std::vector<std::string>()>;

    // `layer` is the group that holds the current scene's view (the bottom of the stage).
    explicit SceneManager(GroupPtr layer) : layer_(std::move(layer)) {}

    void registerScene(const std::string& id, Factory factory, Pictures pictures = nullptr);
    bool hasScene(const std::string& id) const { return factories_.count(id) > 0; }
    // Every registered id, in order.
    std::vector<std::string> sceneIds() const {
        std::vector<std::string> ids;
        for (const auto& entry : factories_) ids.push_back(entry.first);
        return ids;
    }

    // The pictures the scene `id` names ahead (none when it names none).
    std::vector<std::string> picturesOf(const std::string& id) const;

    // Leaves the current scene (hide "will", hide "did", destroy, view released) and enters `id`
    // (create, show "will", show "did"). Going to the scene already shown does nothing; a call made
    // while a change is under way is carried out right after it. False when the change is refused
    // (an unknown id, or the scene already shown).
    bool gotoScene(const std::string& id, nlohmann::json params = nlohmann::json::object());

    const std::string& currentId() const { return currentId_; }
    Scene* current() const { return current_.get(); }
    Group* currentView() const { return view_.get(); }
    const GroupPtr& layer() const { return layer_; }

    // Called after every completed scene change (tools and tests watch it).
    std::function<void(const std::string& id)> onSceneChanged;

    // Whoever keeps things by scene (the effects the audio decodes ahead) hears of scene changes:
    // `coming` when a change to the scene is announced, `building` just before its create, `built`
    // once its show is over. Any of them may be empty.
    struct Watcher {
        std::function<void(const std::string& id)> coming, building, built;
    };
    int addWatcher(Watcher watcher);
    void removeWatcher(int id);
    // A change to `id` is coming (the screen starts to fade to it): the watchers hear of it.
    void announce(const std::string& id);

private:
    void change(const std::string& id, nlohmann::json params);
    // Runs one of the current scene's steps; a fault in the scene's data is logged, not thrown on.
    void run_step(const char* step, const std::function<void()>& call) const;
    void tell(std::function<void(const std::string&)> Watcher::*which, const std::string& id) const;

    GroupPtr layer_;
    std::map<std::string, Factory> factories_;
    std::map<std::string, Pictures> pictures_;
    std::unique_ptr<Scene> current_;
    GroupPtr view_;
    std::string currentId_;
    nlohmann::json currentParams_ = nlohmann::json::object();
    bool changing_ = false;
    bool hasPending_ = false;
    std::string pendingId_;
    nlohmann::json pendingParams_;
    std::vector<std::pair<int, Watcher>> watchers_;
    int nextWatcher_ = 1;
};

}  // namespace engine
