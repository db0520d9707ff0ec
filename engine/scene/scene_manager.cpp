/*
 * Keeps at most one scene current and replaces it with scenes built on demand by registered
 * factories. gotoScene either runs a change or, if one is already under way, stores the request to
 * run afterwards. change takes the old scene through hide and destroy, then the new one through
 * create and show, and tells the watchers before and after the build. currentId_ and
 * currentParams_ keep the old scene's values until it is gone, because its last events and log
 * lines still use them.
 */
#include "engine/scene/scene.h"

#include "engine/core/log.h"

namespace engine {

void SceneManager::registerScene(const std::string& id, Factory factory, Pictures pictures) {
    factories_[id] = std::move(factory);
    // An empty function erases the list kept from an earlier registration of the same id, so
    // picturesOf then returns an empty list.
    if (pictures) pictures_[id] = std::move(pictures);
    else pictures_.erase(id);
}

std::vector<std::string> SceneManager::picturesOf(const std::string& id) const {
    const auto it = pictures_.find(id);
    return it != pictures_.end() ? it->second() : std::vector<std::string>{};
}

int SceneManager::addWatcher(Watcher watcher) {
    watchers_.emplace_back(nextWatcher_, std::move(watcher));
    return nextWatcher_++;
}

void SceneManager::removeWatcher(int id) {
    std::erase_if(watchers_, [id](const auto& w) { return w.first == id; });
}

void SceneManager::announce(const std::string& id) { tell(&Watcher::coming, id); }

void SceneManager::tell(std::function<void(const std::string&)> Watcher::*which, const std::string& id) const {
    for (const auto& [key, watcher] : watchers_)
        if (const auto& fn = watcher.*which) fn(id);
}

bool SceneManager::gotoScene(const std::string& id, nlohmann::json params) {
    if (params.is_null()) params = nlohmann::json::object();
    const auto it = factories_.find(id);
    if (it == factories_.end()) {
        log_line("scene manager: no scene \"" + id + "\"");
        return false;
    }
    if (changing_) {
        // Reached when a scene step or a watcher asks for a scene during a change. There is one
        // slot, so requests for B and then C keep only C; true means stored, not yet shown.
        hasPending_ = true;
        pendingId_ = id;
        pendingParams_ = std::move(params);
        return true;
    }
    if (current_ && id == currentId_) return false;
    change(id, std::move(params));
    while (hasPending_) {
        // Cleared before the call, since that change can store a further request, which the loop
        // then picks up.
        hasPending_ = false;
        change(pendingId_, std::move(pendingParams_));
    }
    return true;
}

void SceneManager::run_step(const char* step, const std::function<void()>& call) const {
    // A JSON error ends only the step that threw it; change goes on with the next one.
    try {
        call();
    } catch (const nlohmann::json::exception& error) {
        log_line("scene \"" + currentId_ + "\" (" + step + "): " + error.what());
    }
}

void SceneManager::change(const std::string& id, nlohmann::json params) {
    auto it = factories_.find(id);
    if (it == factories_.end()) {
        log_line("scene manager: no scene \"" + id + "\"");
        return;
    }
    if (current_ && id == currentId_) return;
    changing_ = true;
    if (current_) {
        SceneEvent will{ScenePhase::Will, currentParams_, *view_};
        run_step("hide", [&] { current_->hide(will); });
        SceneEvent did{ScenePhase::Did, currentParams_, *view_};
        run_step("hide", [&] { current_->hide(did); });
        run_step("destroy", [&] { current_->destroy(did); });
        view_->removeSelf();
        current_.reset();
        view_.reset();
    }
    currentId_ = id;
    currentParams_ = std::move(params);
    current_ = it->second();
    view_ = std::make_shared<Group>();
    layer_->insert(view_);
    tell(&Watcher::building, currentId_);
    SceneEvent create{ScenePhase::Did, currentParams_, *view_};
    run_step("create", [&] { current_->create(create); });
    SceneEvent showWill{ScenePhase::Will, currentParams_, *view_};
    run_step("show", [&] { current_->show(showWill); });
    SceneEvent showDid{ScenePhase::Did, currentParams_, *view_};
    run_step("show", [&] { current_->show(showDid); });
    tell(&Watcher::built, currentId_);
    // Cleared before the callback, so that a gotoScene made from onSceneChanged starts its change
    // at once instead of being stored.
    changing_ = false;
    if (onSceneChanged) onSceneChanged(currentId_);
}

}  // namespace engine
