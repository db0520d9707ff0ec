#pragma once
// A thin owner of a Box2D world whose bodies carry display objects. Positions are content units
// (30 to a metre); gravity is in metres per second squared with y pointing down, as on screen.
// The world moves only while it runs (start) and only when updated with the elapsed time.
#include <memory>
#include <vector>

#include "engine/display/display_object.h"

class b2World;
class b2Body;

namespace engine {

struct BodyParams {
    double density = 1.0;
    double friction = 0.3;
    double bounce = 0.0;
};

class PhysicsWorld {
public:
    static constexpr double kUnitsPerMetre = 30.0;

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void start() { running_ = true; }
    void pause() { running_ = false; }
    bool running() const { return running_; }
    void setGravity(double gx, double gy);

    // A static rectangle covering the object's box; a dynamic circle of `radius` around its centre.
    bool addStaticRect(const DisplayObjectPtr& object, BodyParams params = {});
    bool addDynamicCircle(const DisplayObjectPtr& object, double radius, BodyParams params = {});
    bool hasBody(const DisplayObject* object) const;
    void removeBody(const DisplayObject* object);
    // Takes a body out of the simulation (it stays where it is and can be moved by hand) or back in,
    // from where its object now stands.
    void setActive(const DisplayObject* object, bool active);
    void setGravityScale(const DisplayObject* object, double scale);
    void removeAll();
    int bodyCount() const { return static_cast<int>(bodies_.size()); }

    // Steps the simulation by the elapsed time (in fixed steps of 1/60 s) and moves every object
    // to its body. Bodies whose object has gone are removed.
    void update(double elapsedMs);

private:
    struct Entry {
        std::weak_ptr<DisplayObject> object;
        const DisplayObject* key;
        b2Body* body;
    };
    Entry* find(const DisplayObject* object);
    const Entry* find(const DisplayObject* object) const;
    void placeBodyAtObject(Entry& e);
    void placeObjectAtBody(Entry& e);

    std::unique_ptr<b2World> world_;
    std::vector<Entry> bodies_;
    bool running_ = false;
    double pendingMs_ = 0.0;
};

}  // namespace engine
