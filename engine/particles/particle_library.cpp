/*
 * Moves pooled particle images by the elapsed time, lets emitters add new ones and reports those
 * that kill fields catch. An update has a fixed order: particles in flight age and move, running
 * emitters spawn through advanceEmitter, emitSpan and spawn, a sweep removes orphaned, caught and
 * out-of-area particles, and listeners are called last. Attachments, particles and catches hold
 * raw pointers to types and fields, which works because entries have their own heap allocations
 * until cleanUp. So a type must exist before it is attached, and a cleanUp during the reports
 * retires entries instead of freeing them.
 */
#include "engine/particles/particle_library.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/log.h"

namespace engine {

namespace {

constexpr double kGravityPerWeight = 980.0;  // units a second squared for a weight of 1

double radians(double degrees) { return degrees * M_PI / 180.0; }

// The entry found keeps its address when the vector grows, since the vector holds pointers. A
// const vector still gives a changeable entry, which the const find methods rely on.
template <class Entry>
Entry* findByName(const std::vector<std::unique_ptr<Entry>>& entries, std::string_view name) {
    for (const auto& e : entries)
        if (e->name == name) return e.get();
    return nullptr;
}

}  // namespace

ParticleLibrary::ParticleLibrary(Random& random, Bounds contentArea) : random_(random), contentArea_(contentArea) {}

// Delay 200 for 300 ms beside delay 0 for 400 ms gives 500. It is worked out afresh at each step,
// so a type attached during a run can lengthen that run.
double ParticleLibrary::EmitterEntry::length() const {
    double longest = 0.0;
    for (const auto& a : attachments) longest = std::max(longest, a.delay + a.duration);
    return longest;
}

ParticleLibrary::EmitterEntry* ParticleLibrary::findEmitter(std::string_view name) const {
    return findByName(emitters_, name);
}
ParticleLibrary::TypeEntry* ParticleLibrary::findType(std::string_view name) const { return findByName(types_, name); }
ParticleLibrary::FieldEntry* ParticleLibrary::findField(std::string_view name) const {
    return findByName(fields_, name);
}

// --- Emitters ------------------------------------------------------------------------------------

GroupPtr ParticleLibrary::createEmitter(const std::string& name, double x, double y, double rotation, bool loops) {
    // For a name in use the new position, rotation and loop flag are dropped.
    if (EmitterEntry* existing = findEmitter(name)) {
        log_line("particles: emitter " + name + " already exists");
        return existing->group;
    }
    auto e = std::make_unique<EmitterEntry>();
    e->name = name;
    e->group = std::make_shared<Group>();
    e->group->name = name;
    e->group->x = x;
    e->group->y = y;
    e->group->rotation = rotation;
    e->loops = loops;
    emitters_.push_back(std::move(e));
    return emitters_.back()->group;
}

GroupPtr ParticleLibrary::emitter(const std::string& name) const {
    const EmitterEntry* e = findEmitter(name);
    return e ? e->group : nullptr;
}

// The attachment keeps a pointer to the type, not its name, so both must exist by now. Attaching
// the same type twice adds a second stream with its own credit.
bool ParticleLibrary::attachParticleType(const std::string& emitterName, const std::string& typeName,
                                         double ratePerSecond, double durationMs, double delayMs) {
    EmitterEntry* e = findEmitter(emitterName);
    TypeEntry* type = findType(typeName);
    if (!e || !type) {
        log_line("particles: cannot attach " + typeName + " to " + emitterName + ": " +
                 (!e ? "no emitter " + emitterName : "no particle type " + typeName));
        return false;
    }
    // Negative values become 0. An attachment with no rate or duration emits nothing, but its
    // delay still counts in length().
    e->attachments.push_back({type, std::max(0.0, ratePerSecond), std::max(0.0, durationMs), std::max(0.0, delayMs)});
    return true;
}

void ParticleLibrary::startEmitter(const std::string& name) {
    EmitterEntry* e = findEmitter(name);
    if (!e) {
        log_line("particles: no emitter " + name + " to start");
        return;
    }
    if (e->running) return;
    e->running = true;
    e->time = 0.0;
    // With no credit left over, the first birth comes one full interval after the window opens:
    // 100 ms at 10 a second.
    for (auto& a : e->attachments) a.credit = 0.0;
}

void ParticleLibrary::stopEmitter(const std::string& name) {
    if (EmitterEntry* e = findEmitter(name)) e->running = false;
}

bool ParticleLibrary::isEmitterRunning(const std::string& name) const {
    const EmitterEntry* e = findEmitter(name);
    return e && e->running;
}

// --- Particle types and kill fields --------------------------------------------------------------

bool ParticleLibrary::createParticleType(const std::string& name, ParticleType settings) {
    if (findType(name)) {
        log_line("particles: particle type " + name + " already exists");
        return false;
    }
    // With an error code the check reports a bad path as not found instead of throwing.
    std::error_code ec;
    const bool drawable = std::filesystem::is_regular_file(settings.imagePath, ec);
    if (!drawable) log_line("particles: " + settings.imagePath + " not found; particle type " + name + " draws nothing");
    // The pool takes the path before the settings are moved away in the next statement.
    ImagePool pool(settings.imagePath, settings.imageWidth, settings.imageHeight);
    types_.push_back(std::make_unique<TypeEntry>(TypeEntry{name, std::move(settings), std::move(pool), drawable}));
    return true;
}

// The pointer leads to the live settings that move() and spawn() read; it must not be kept past
// cleanUp.
ParticleType* ParticleLibrary::particleType(const std::string& name) {
    TypeEntry* t = findType(name);
    return t ? &t->settings : nullptr;
}

GroupPtr ParticleLibrary::createKillField(const std::string& name, double x, double y, double radius) {
    // The existing field keeps its own place and radius.
    if (FieldEntry* existing = findField(name)) {
        log_line("particles: kill field " + name + " already exists");
        return existing->group;
    }
    auto f = std::make_unique<FieldEntry>();
    f->name = name;
    f->group = std::make_shared<Group>();
    f->group->name = name;
    f->group->x = x;
    f->group->y = y;
    f->radius = radius;
    fields_.push_back(std::move(f));
    return fields_.back()->group;
}

GroupPtr ParticleLibrary::killField(const std::string& name) const {
    const FieldEntry* f = findField(name);
    return f ? f->group : nullptr;
}

bool ParticleLibrary::addKillFieldListener(const std::string& name, KillFieldListener listener) {
    FieldEntry* f = findField(name);
    // An empty function is refused here because calling it would throw in the middle of the
    // reports.
    if (!f || !listener) {
        log_line("particles: no kill field " + name + " to listen to");
        return false;
    }
    f->listeners.push_back(std::make_shared<KillFieldListener>(std::move(listener)));
    return true;
}

// --- Update --------------------------------------------------------------------------------------

void ParticleLibrary::update(double elapsedMs) {
    if (updating_) {
        log_line("particles: update called from inside an update; ignored");
        return;
    }
    // Written as a negation so that NaN is turned away along with zero and negative times.
    if (!(elapsedMs > 0.0)) return;
    updating_ = true;
    // Groups can move or be destroyed between updates, so the cached transform is good for one
    // update.
    cachedParent_ = nullptr;

    // The particles in flight first, so that the ones born below move only for their own age.
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += elapsedMs;
        if (p.age >= p.type->settings.lifeTime) {
            // The last particle now fills slot i, so i stays put to handle that one next.
            removeParticle(i);
            continue;
        }
        move(p, elapsedMs);
        ++i;
    }
    for (auto& e : emitters_)
        if (e->running) advanceEmitter(*e, elapsedMs);

    for (size_t i = 0; i < particles_.size();) {
        const Particle& p = particles_[i];
        // The order matters: outsideContent needs a parent, and a particle both caught and outside
        // the area must still be reported.
        if (!p.image->parent() || caught(p) || (p.type->settings.killOutsideScreen && outsideContent(p))) {
            removeParticle(i);
            continue;
        }
        ++i;
    }
    // Reports wait until the sweep is over because a listener may empty particles_ through
    // cleanUp; updating_ is still set, so the entries they name survive.
    deliverCatches();
    updating_ = false;
}

void ParticleLibrary::advanceEmitter(EmitterEntry& e, double ms) {
    const double length = e.length();
    // A looping emitter of zero length would otherwise use up none of its step below and loop
    // forever.
    if (length <= 0.0) {
        e.time += ms;
        return;
    }
    double left = ms;
    if (e.loops) {
        // Whole runs so long before the end of this step that none of their particles can still
        // live are passed over at once.
        double longestLife = 0.0;
        for (const auto& a : e.attachments) longestLife = std::max(longestLife, a.type->settings.lifeTime);
        // With length 1000 and a longest life of 500, keep is 2500; a step of 10000 drops 7 whole
        // runs and leaves 3000. Dropping whole runs leaves the emitter at the same point of its
        // run.
        const double keep = longestLife + 2.0 * length;
        if (left > keep) left -= std::floor((left - keep) / length) * length;
    }
    while (left > 0.0 && e.running) {
        // The step is cut at the end of a run: at time 990 of 1000, a 16 ms step gives a span of
        // 10, and a looping emitter spends the other 6 in its next run.
        const bool ends = e.time + left >= length;
        const double span = ends ? length - e.time : left;
        left -= span;
        for (auto& a : e.attachments) emitSpan(e, a, e.time, e.time + span, left);
        e.time += span;
        if (!ends) break;
        if (e.loops) {
            e.time = 0.0;
            for (auto& a : e.attachments) a.credit = 0.0;
        } else {
            e.running = false;
        }
    }
}

// Births between the emitter times `from` and `to`; `after` is what is left of the step behind `to`,
// which every particle born here has lived through too.
void ParticleLibrary::emitSpan(EmitterEntry& e, Attachment& a, double from, double to, double after) {
    // Clips the span to the attachment's window, which opens at its delay.
    const double start = std::max(from, a.delay);
    const double end = std::min(to, a.delay + a.duration);
    if (end <= start || a.rate <= 0.0) return;
    // At 10 a second, 250 ms add 2.5: two particles are born, aged 150 and 50 ms at the window's
    // end, and 0.5 is carried into the next step.
    a.credit += a.rate * (end - start) / 1000.0;
    const double tail = (to - end) + after;  // lived after the emission window closed
    while (a.credit >= 1.0) {
        a.credit -= 1.0;
        // This particle fell due `credit / rate` seconds before the window's end in this step.
        spawn(e, *a.type, a.credit / a.rate * 1000.0 + tail);
    }
}

void ParticleLibrary::spawn(EmitterEntry& e, TypeEntry& type, double age) {
    const ParticleType& s = type.settings;
    Group* parent = e.group->parent();
    // The credit is already spent, so births skipped here are not made up for once the emitter
    // joins a group.
    if (!type.drawable || !parent || age >= s.lifeTime) return;

    const double speed = s.startSpeed + random_.uniform() * s.startSpeedVariation;
    // Centred on the emitter's rotation: a spread of 30 reaches 15 degrees to either side.
    const double direction = e.group->rotation + (random_.uniform() - 0.5) * s.directionSpread;
    const double alpha = std::clamp(s.startAlpha + random_.uniform() * s.startAlphaVariation, 0.0, 1.0);
    const double scale = s.startScale + random_.uniform() * s.startScaleVariation;

    std::shared_ptr<Image> image = type.pool.take();
    image->setAnchor(s.anchorX, s.anchorY);
    image->setFillColor(s.startColor);
    image->blendMode = s.blendMode;
    image->isVisible = true;
    image->x = e.group->x;
    image->y = e.group->y;
    image->rotation = s.alignToMotion ? direction : 0.0;
    image->setAlpha(alpha);
    image->xScale = image->yScale = scale;
    // Must come before the image pointer is moved into the particle below.
    parent->insert(image);

    const double r = radians(direction);
    // Clockwise from up, with y pointing down: direction 0 gives (0, -speed), 90 gives (speed, 0).
    particles_.push_back({&type, std::move(image), speed * std::sin(r), -speed * std::cos(r), age, alpha, scale});
    // Catches up the time since the particle fell due, so births within one long step are strung
    // out along their path instead of stacked at the emitter.
    if (age > 0.0) move(particles_.back(), age);
}

void ParticleLibrary::move(Particle& p, double ms) {
    const ParticleType& s = p.type->settings;
    const double dt = ms / 1000.0;
    // The pull goes in before the position changes: at weight 1, a 100 ms step from rest gives vy
    // 98 and a drop of 9.8 units.
    p.vy += s.weight * kGravityPerWeight * dt;
    Image& image = *p.image;
    image.x += p.vx * dt;
    image.y += p.vy * dt;
    // The part of this step after the fade-out began fades out; the part before fades in.
    const double fadingOutMs = s.fadeOutSpeed != 0.0 ? std::clamp(p.age - s.fadeOutDelay, 0.0, ms) : 0.0;
    // With a delay of 1000, an age of 1050 and a step of 100, each fade gets 50 ms: a fadeInSpeed
    // of 2 adds 0.1, then a fadeOutSpeed of -1 takes 0.05.
    if (s.fadeInSpeed != 0.0 && p.alpha < 1.0 && fadingOutMs < ms)
        p.alpha = std::clamp(p.alpha + s.fadeInSpeed * (ms - fadingOutMs) / 1000.0, 0.0, 1.0);
    if (fadingOutMs > 0.0) p.alpha = std::clamp(p.alpha + s.fadeOutSpeed * fadingOutMs / 1000.0, 0.0, 1.0);
    image.setAlpha(p.alpha);
    p.scale += s.scaleInSpeed * dt;
    image.xScale = image.yScale = p.scale;
    // Reverses the sine and cosine of spawn(). A particle at rest has no direction and keeps its
    // last rotation.
    if (s.alignToMotion && (p.vx != 0.0 || p.vy != 0.0)) image.rotation = std::atan2(p.vx, -p.vy) * 180.0 / M_PI;
}

bool ParticleLibrary::caught(const Particle& p) {
    const double px = p.image->x, py = p.image->y;
    for (const auto& f : fields_) {
        const double dx = px - f->group->x, dy = py - f->group->y;
        // Comparing squares avoids a root; a point exactly on the radius is caught. The first
        // field in creation order takes the particle, so overlapping fields give one report.
        if (dx * dx + dy * dy <= f->radius * f->radius) {
            catches_.push_back({f.get(), p.type, px, py});
            return true;
        }
    }
    return false;
}

bool ParticleLibrary::outsideContent(const Particle& p) {
    const Group* parent = p.image->parent();
    // Neighbours in the list often share a group, so the transform is fetched again just when the
    // group changes.
    if (parent != cachedParent_) {
        cachedParent_ = parent;
        cachedTransform_ = parent->contentTransform();
    }
    const Point c = cachedTransform_.apply(p.image->x, p.image->y);
    return !contentArea_.contains(c.x, c.y);
}

void ParticleLibrary::removeParticle(size_t index) {
    Particle& p = particles_[index];
    p.type->pool.give(std::move(p.image));
    // Filling the gap with the last particle avoids shifting the rest; the check prevents moving a
    // particle onto itself. The list's order therefore says nothing about age.
    if (index + 1 != particles_.size()) p = std::move(particles_.back());
    particles_.pop_back();
}

void ParticleLibrary::deliverCatches() {
    // If a listener calls cleanUp the number changes, and both loops stop before reporting to
    // anyone else.
    const unsigned generation = generation_;
    for (size_t i = 0; i < catches_.size() && generation == generation_; ++i) {
        const Catch c = catches_[i];
        const KillFieldEvent event{"enter", c.field->name, c.type->name, c.x, c.y};
        for (size_t k = 0; k < c.field->listeners.size() && generation == generation_; ++k) {
            const auto listener = c.field->listeners[k];  // it may add listeners to its own field
            (*listener)(event);
        }
    }
    catches_.clear();
    // Retired entries go after the catches that point at them.
    retiredFields_.clear();
    retiredTypes_.clear();
}

// --- Clean-up ------------------------------------------------------------------------------------

void ParticleLibrary::cleanUp() {
    // Images go back first, while the types that own their pools still exist.
    for (auto& p : particles_) p.type->pool.give(std::move(p.image));
    particles_.clear();
    for (auto& e : emitters_) e->group->removeSelf();
    emitters_.clear();
    for (auto& f : fields_) f->group->removeSelf();
    // A report going out names its field and type: those stay until the reports are done.
    if (updating_) {
        for (auto& f : fields_) retiredFields_.push_back(std::move(f));
        for (auto& t : types_) retiredTypes_.push_back(std::move(t));
    }
    fields_.clear();
    types_.clear();
    ++generation_;
}

}  // namespace engine
