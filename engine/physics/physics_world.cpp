/*
 * Links display objects to Box2D bodies and lets the simulation place the objects. The add methods
 * build a body from an object's box and rotation, update() advances the world in fixed steps, and
 * enabled dynamic bodies are then written back to their objects. Entries hold objects weakly, so a
 * body does not keep its object alive. centreOf and placeObjectAtBody are inverses and must change
 * together, because a body sits at the object's centre in metres while the object is placed by its
 * anchor in display units.
 */
#include "engine/physics/physics_world.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr double kStepMs = 1000.0 / 60.0;
constexpr double kPi = 3.14159265358979323846;

double toMetres(double units) { return units / PhysicsWorld::kUnitsPerMetre; }
double toUnits(double metres) { return metres * PhysicsWorld::kUnitsPerMetre; }

// The object's centre in its parent's coordinates (its box turned about its anchor).
b2Vec2 centreOf(const DisplayObject& o) {
    // A 100 by 40 object at (0, 0), anchored at its top left and turned 90 degrees, has dx 50 and
    // dy 20, so its centre is (-20, 50) before conversion to metres.
    const double w = o.width() * o.xScale, h = o.height() * o.yScale;
    const double r = o.rotation * kPi / 180.0;
    const double dx = (0.5 - o.anchorX()) * w, dy = (0.5 - o.anchorY()) * h;
    const double cx = o.x + dx * std::cos(r) - dy * std::sin(r);
    const double cy = o.y + dx * std::sin(r) + dy * std::cos(r);
    return b2Vec2(static_cast<float>(toMetres(cx)), static_cast<float>(toMetres(cy)));
}
}  // namespace

// Positive y is down, as on the display, so no sign changes between the two systems.
PhysicsWorld::PhysicsWorld() : world_(std::make_unique<b2World>(b2Vec2(0.0f, 9.8f))) {}

PhysicsWorld::~PhysicsWorld() { removeAll(); }

void PhysicsWorld::setGravity(double gx, double gy) { world_->SetGravity(b2Vec2(static_cast<float>(gx), static_cast<float>(gy))); }

PhysicsWorld::Entry* PhysicsWorld::find(const DisplayObject* object) {
    for (auto& e : bodies_)
        if (e.key == object && !e.object.expired()) return &e;
    return nullptr;
}

const PhysicsWorld::Entry* PhysicsWorld::find(const DisplayObject* object) const {
    return const_cast<PhysicsWorld*>(this)->find(object);
}

bool PhysicsWorld::hasBody(const DisplayObject* object) const { return find(object) != nullptr; }

bool PhysicsWorld::addStaticRect(const DisplayObjectPtr& object, BodyParams params) {
    if (!object || hasBody(object.get())) return false;
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = centreOf(*object);
    def.angle = static_cast<float>(object->rotation * kPi / 180.0);
    b2Body* body = world_->CreateBody(&def);
    b2PolygonShape box;
    // SetAsBox takes half the width and height; a mirrored object has a negative scale, hence the
    // absolute values.
    box.SetAsBox(static_cast<float>(toMetres(std::abs(object->width() * object->xScale) / 2)),
                 static_cast<float>(toMetres(std::abs(object->height() * object->yScale) / 2)));
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.friction = static_cast<float>(params.friction);
    fixture.restitution = static_cast<float>(params.bounce);
    // Box2D copies the shape, so the local box may go out of scope. Density is left out because
    // static bodies have no mass.
    body->CreateFixture(&fixture);
    bodies_.push_back({object, object.get(), body});
    return true;
}

bool PhysicsWorld::addDynamicCircle(const DisplayObjectPtr& object, double radius, BodyParams params) {
    if (!object || hasBody(object.get()) || radius <= 0) return false;
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = centreOf(*object);
    def.angle = static_cast<float>(object->rotation * kPi / 180.0);
    b2Body* body = world_->CreateBody(&def);
    b2CircleShape circle;
    // The radius is in display units and is used as given, without the object's scale.
    circle.m_radius = static_cast<float>(toMetres(radius));
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = static_cast<float>(params.density);
    fixture.friction = static_cast<float>(params.friction);
    fixture.restitution = static_cast<float>(params.bounce);
    body->CreateFixture(&fixture);
    bodies_.push_back({object, object.get(), body});
    return true;
}

void PhysicsWorld::removeBody(const DisplayObject* object) {
    auto it = std::find_if(bodies_.begin(), bodies_.end(), [object](const Entry& e) { return e.key == object; });
    if (it == bodies_.end()) return;
    world_->DestroyBody(it->body);
    bodies_.erase(it);
}

void PhysicsWorld::removeAll() {
    for (auto& e : bodies_) world_->DestroyBody(e.body);
    bodies_.clear();
}

void PhysicsWorld::setActive(const DisplayObject* object, bool active) {
    Entry* e = find(object);
    if (!e) return;
    if (active) {
        // The object may have been moved while its body was disabled; without this the next update
        // would pull it back to the old place. Clearing the velocities makes it start from rest,
        // even if it was already active.
        placeBodyAtObject(*e);
        e->body->SetLinearVelocity(b2Vec2(0, 0));
        e->body->SetAngularVelocity(0);
    }
    e->body->SetEnabled(active);
}

void PhysicsWorld::setGravityScale(const DisplayObject* object, double scale) {
    if (Entry* e = find(object)) e->body->SetGravityScale(static_cast<float>(scale));
}

void PhysicsWorld::placeBodyAtObject(Entry& e) {
    auto o = e.object.lock();
    if (!o) return;
    e.body->SetTransform(centreOf(*o), static_cast<float>(o->rotation * kPi / 180.0));
}

void PhysicsWorld::placeObjectAtBody(Entry& e) {
    auto o = e.object.lock();
    if (!o) return;
    const b2Vec2 c = e.body->GetPosition();
    const double r = e.body->GetAngle();
    const double w = o->width() * o->xScale, h = o->height() * o->yScale;
    const double dx = (0.5 - o->anchorX()) * w, dy = (0.5 - o->anchorY()) * h;
    o->rotation = r * 180.0 / kPi;
    // Takes the turned anchor offset off the centre: in the example at centreOf, (-20, 50) less
    // (-20, 50) gives back (0, 0).
    o->x = toUnits(c.x) - (dx * std::cos(r) - dy * std::sin(r));
    o->y = toUnits(c.y) - (dx * std::sin(r) + dy * std::cos(r));
}

void PhysicsWorld::update(double elapsedMs) {
    // Bodies whose object has gone go too.
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        // Comes before the running check, so bodies of dead objects are dropped while the world is
        // paused too.
        if (it->object.expired()) {
            world_->DestroyBody(it->body);
            it = bodies_.erase(it);
        } else {
            ++it;
        }
    }
    if (!running_) return;
    // Time spent paused is not added, so resuming does not bring a burst of steps.
    pendingMs_ += elapsedMs;
    // Equal steps keep the simulation independent of the frame rate; the remainder waits for the
    // next update. With 40 ms pending, two steps run and about 6.67 ms stay.
    while (pendingMs_ >= kStepMs) {
        world_->Step(static_cast<float>(kStepMs / 1000.0), 8, 3);
        pendingMs_ -= kStepMs;
    }
    // This overwrites the object's position and rotation even when no step ran, so moving an
    // object by hand calls for disabling its body first.
    for (auto& e : bodies_)
        if (e.body->GetType() == b2_dynamicBody && e.body->IsEnabled()) placeObjectAtBody(e);
}

}  // namespace engine
