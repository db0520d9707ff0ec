/*
 * Checks how a scene manager moves from one scene to the next: the order of the lifecycle calls,
 * when the old scene and its view are freed, and what happens to requests made in the middle of a
 * change. A test registers ids through the fixture, whose factory builds journal-writing scenes,
 * then calls gotoScene and compares the shared journal with the expected lines. Hooks stored per
 * id run inside create and let a test fill the view, read the parameters, ask for another scene or
 * throw. Clearing the journal before the step under test leaves just that step's calls in it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/scene.h"

using namespace engine;

namespace {

using Lines = std::vector<std::string>;

// A scene that writes every call as "<id>#<instance> <call>[ will|did]" into a shared journal.
class JournalScene : public Scene {
public:
    JournalScene(std::string name, Lines& journal, std::function<void(SceneEvent&)> onCreate)
        : name_(std::move(name)), journal_(journal), onCreate_(std::move(onCreate)) {}
    // Written from the destructor, so the journal also shows when the manager frees the object,
    // which is separate from its destroy call.
    ~JournalScene() override { journal_.push_back(name_ + " gone"); }

    void create(SceneEvent& e) override {
        // Counted per object: re-entering an id passes because the factory builds a new object,
        // while a second create on the same one fails.
        ++creates_;
        EXPECT_EQ(creates_, 1) << "create ran twice on one scene object";
        EXPECT_EQ(e.view.numChildren(), 0) << "a fresh view";
        journal_.push_back(name_ + " create");
        if (onCreate_) onCreate_(e);
    }
    void show(SceneEvent& e) override { journal_.push_back(name_ + " show " + phase(e)); }
    void hide(SceneEvent& e) override { journal_.push_back(name_ + " hide " + phase(e)); }
    void destroy(SceneEvent&) override { journal_.push_back(name_ + " destroy"); }

private:
    static std::string phase(const SceneEvent& e) { return e.phase == ScenePhase::Will ? "will" : "did"; }
    std::string name_;
    Lines& journal_;
    std::function<void(SceneEvent&)> onCreate_;
    int creates_ = 0;
};

struct Fixture {
    // The journal outlives the manager: the last scene writes into it as it goes.
    Lines journal;
    std::map<std::string, int> made;
    std::map<std::string, std::function<void(SceneEvent&)>> onCreate;
    GroupPtr layer = std::make_shared<Group>();
    SceneManager scenes{layer};

    void add(const std::string& id) {
        // The factory looks up the hook when it runs, so a test may set onCreate[id] after add()
        // as long as it does so before gotoScene. An id without a hook gets an empty function,
        // which create skips. The captured this ties the factory to the fixture's address.
        scenes.registerScene(id, [this, id] {
            // Numbers instances from 1 per id, so a second visit to menu is written as "menu#2".
            const std::string name = id + "#" + std::to_string(++made[id]);
            return std::make_unique<JournalScene>(name, journal, onCreate[id]);
        });
    }
};

}  // namespace

TEST(SceneManager, OldSceneHidesAndGoesBeforeTheNewOneIsCreated) {
    Fixture f;
    f.add("menu");
    f.add("level");
    f.scenes.gotoScene("menu");
    f.journal.clear();
    f.scenes.gotoScene("level");
    // "menu#1 gone" ahead of "level#1 create" proves that the old object is freed before the new
    // one starts building. The parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(f.journal, (Lines{"menu#1 hide will", "menu#1 hide did", "menu#1 destroy", "menu#1 gone",
                                "level#1 create", "level#1 show will", "level#1 show did"}));
    EXPECT_EQ(f.scenes.currentId(), "level");
    EXPECT_EQ(f.layer->numChildren(), 1);
    EXPECT_EQ(f.layer->child(0).get(), f.scenes.currentView());
}

TEST(SceneManager, TheOldViewIsReleased) {
    Fixture f;
    f.add("menu");
    f.add("level");
    // Weak pointers watch the view and its child without keeping them alive. The hook's own strong
    // handle to the child ends when the hook returns, so from then on the child lives through the
    // view.
    std::weak_ptr<DisplayObject> oldView, oldChild;
    f.onCreate["menu"] = [&](SceneEvent& e) {
        oldView = e.view.shared_from_this();
        auto child = std::make_shared<Group>();
        e.view.insert(child);
        oldChild = child;
    };
    f.scenes.gotoScene("menu");
    EXPECT_FALSE(oldView.expired());
    EXPECT_FALSE(oldChild.expired());
    f.scenes.gotoScene("level");
    EXPECT_TRUE(oldView.expired());
    EXPECT_TRUE(oldChild.expired());
}

TEST(SceneManager, ReEntryCreatesAFreshScene) {
    Fixture f;
    f.add("menu");
    f.add("level");
    std::vector<const Group*> views;
    std::vector<nlohmann::json> params;
    f.onCreate["menu"] = [&](SceneEvent& e) {
        views.push_back(&e.view);
        params.push_back(e.params);
        e.view.insert(std::make_shared<Group>());
    };
    f.scenes.gotoScene("menu", {{"from", "start"}});
    f.scenes.gotoScene("level");
    f.scenes.gotoScene("menu");
    EXPECT_EQ(f.made["menu"], 2);
    EXPECT_EQ(f.journal.back(), "menu#2 show did");
    EXPECT_NE(std::find(f.journal.begin(), f.journal.end(), "menu#2 create"), f.journal.end());
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0], (nlohmann::json{{"from", "start"}}));
    // A goto without parameters delivers an empty object, not null and not the values of the first
    // visit.
    EXPECT_EQ(params[1], nlohmann::json::object());
    // Both visits insert one group, so a view carried over from the first visit would hold two
    // here.
    EXPECT_EQ(f.scenes.currentView()->numChildren(), 1);
}

// Being on the scene already is enough to ignore the request, even when it brings new parameters:
// the one counted change is the first entry.
TEST(SceneManager, GoingToTheCurrentSceneDoesNothing) {
    Fixture f;
    f.add("menu");
    int changes = 0;
    f.scenes.onSceneChanged = [&](const std::string&) { ++changes; };
    f.scenes.gotoScene("menu");
    Group* view = f.scenes.currentView();
    f.journal.clear();
    f.scenes.gotoScene("menu");
    f.scenes.gotoScene("menu", {{"again", true}});
    EXPECT_TRUE(f.journal.empty());
    EXPECT_EQ(f.scenes.currentView(), view);
    EXPECT_EQ(changes, 1);
}

// The request made in splash's create is held until splash has been fully shown, then runs as an
// ordinary change. Splash therefore gets its complete hide and destroy sequence, and both ids are
// reported as changes.
TEST(SceneManager, AGotoInsideCreateIsCarriedOutAfterTheChange) {
    Fixture f;
    f.add("splash");
    f.add("menu");
    f.onCreate["splash"] = [&](SceneEvent&) { f.scenes.gotoScene("menu", {{"from", "splash"}}); };
    Lines changed;
    f.scenes.onSceneChanged = [&](const std::string& id) { changed.push_back(id); };
    f.scenes.gotoScene("splash");
    EXPECT_EQ(f.journal, (Lines{"splash#1 create", "splash#1 show will", "splash#1 show did", "splash#1 hide will",
                                "splash#1 hide did", "splash#1 destroy", "splash#1 gone", "menu#1 create",
                                "menu#1 show will", "menu#1 show did"}));
    EXPECT_EQ(changed, (Lines{"splash", "menu"}));
    EXPECT_EQ(f.scenes.currentId(), "menu");
    EXPECT_EQ(f.layer->numChildren(), 1);
}

TEST(SceneManager, AGotoInsideHideWaitsForTheChangeUnderWay) {
    Fixture f;
    f.add("a");
    f.add("b");
    f.add("c");
    f.scenes.gotoScene("a");
    // A scene that asks for c while it is being left for b: b is still entered first, then c.
    struct Leaver : Scene {
        SceneManager* scenes;
        explicit Leaver(SceneManager* s) : scenes(s) {}
        void hide(SceneEvent& e) override {
            // hide runs once per phase, so testing for Did makes the request once. Leaver writes
            // nothing to the journal, which is why the expected lines start with b.
            if (e.phase == ScenePhase::Did) scenes->gotoScene("c");
        }
    };
    f.scenes.registerScene("leaver", [&] { return std::make_unique<Leaver>(&f.scenes); });
    f.scenes.gotoScene("leaver");
    f.journal.clear();
    f.scenes.gotoScene("b");
    EXPECT_EQ(f.journal, (Lines{"b#1 create", "b#1 show will", "b#1 show did", "b#1 hide will", "b#1 hide did",
                                "b#1 destroy", "b#1 gone", "c#1 create", "c#1 show will", "c#1 show did"}));
    EXPECT_EQ(f.scenes.currentId(), "c");
}

TEST(SceneManager, AnUnknownSceneIsLoggedAndChangesNothing) {
    Fixture f;
    f.add("menu");
    f.scenes.gotoScene("menu");
    Lines lines;
    auto previous = set_log_sink([&](std::string_view l) { lines.emplace_back(l); });
    f.scenes.gotoScene("nowhere");
    // The sink refers to the local lines, so the previous one goes back before any ASSERT can
    // leave the test early.
    set_log_sink(previous);
    EXPECT_EQ(f.scenes.currentId(), "menu");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("nowhere"), std::string::npos);
    EXPECT_EQ(f.journal.back(), "menu#1 show did");
}

TEST(SceneManager, AFaultInASceneDataIsLoggedAndTheSceneStillShows) {
    Fixture f;
    f.add("menu");
    f.add("broken");
    // The parameters hold only "x", so at("missing") throws inside create. The manager has to
    // catch this, log it and carry on to show.
    f.onCreate["broken"] = [](SceneEvent& e) { (void)e.params.at("missing").get<double>(); };
    f.scenes.gotoScene("menu");
    Lines lines;
    auto previous = set_log_sink([&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_TRUE(f.scenes.gotoScene("broken", {{"x", 1}}));
    // False means no change took place: first because the scene is already current, then because
    // the id is unknown.
    EXPECT_FALSE(f.scenes.gotoScene("broken"));
    EXPECT_FALSE(f.scenes.gotoScene("nowhere"));
    set_log_sink(previous);
    EXPECT_EQ(f.scenes.currentId(), "broken");
    // At least one, since the unknown id below the fault may log as well; the fault comes first,
    // so it is lines[0].
    ASSERT_GE(lines.size(), 1u);
    EXPECT_NE(lines[0].find("scene \"broken\" (create)"), std::string::npos) << lines[0];
    EXPECT_EQ(f.journal.back(), "broken#1 show did");
}
