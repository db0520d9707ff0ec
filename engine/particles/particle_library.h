#pragma once
// The particle library: named emitters that give birth to particles of named types, kill fields
// that catch particles, and one update that moves all of it by the time elapsed.
//
// An emitter is an empty display group marking a point and a direction: its rotation, in degrees
// clockwise from straight up (0 sends particles upwards, 90 to the right). It draws nothing of its
// own. Its particles are images drawn in the group that holds the emitter at their birth, each new
// one in front, and they stay in that group for their whole life; an emitter in no group makes none.
//
// A kill field is an empty display group too. A particle whose point comes within the field's
// radius of the field's point is removed, and the field's listeners receive one report for it with
// the phase "enter". The two points are compared as they stand in their own groups, so keep the
// emitters and the fields in groups that share coordinates.
//
// Nothing moves between updates. Images are pooled per particle type, so a steady stream allocates
// nothing.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/random.h"
#include "engine/display/display_object.h"
#include "engine/display/geometry.h"
#include "engine/particles/image_pool.h"
#include "engine/particles/particle_type.h"

namespace engine {

struct KillFieldEvent {
    std::string_view phase;         // "enter"
    std::string_view field;         // the field's name
    std::string_view particleType;  // the caught particle's type
    double x = 0.0, y = 0.0;        // the caught particle's point in its group
};
using KillFieldListener = std::function<void(const KillFieldEvent&)>;

class ParticleLibrary {
public:
    // Randomness comes from `random`, which must outlive the library. `contentArea` is the area in
    // content coordinates outside which the particles of types killed outside the screen go.
    ParticleLibrary(Random& random, Bounds contentArea);
    ParticleLibrary(const ParticleLibrary&) = delete;
    ParticleLibrary& operator=(const ParticleLibrary&) = delete;

    // --- Emitters. Each name is unique: making one under a name in use logs and returns the one
    // that exists.
    // A stopped emitter at (x, y) turned `rotation` degrees, in no group yet. Its duration is the
    // longest delay plus duration of its attached types; a looping emitter starts them over each
    // time its duration has passed, any other stops then.
    GroupPtr createEmitter(const std::string& name, double x, double y, double rotation, bool loops);
    GroupPtr emitter(const std::string& name) const;  // null when there is none
    // The emitter gives birth to `ratePerSecond` particles of the type a second, from `delayMs`
    // after its start for `durationMs`.
    bool attachParticleType(const std::string& emitterName, const std::string& typeName, double ratePerSecond,
                            double durationMs, double delayMs);
    // Starting a stopped emitter runs its attached types from the beginning; starting a running
    // one changes nothing. A stopped emitter makes no new particles; those in flight live on.
    void startEmitter(const std::string& name);
    void stopEmitter(const std::string& name);
    bool isEmitterRunning(const std::string& name) const;

    // --- Particle types. A picture file that does not exist is logged, and the type makes no
    // particles.
    bool createParticleType(const std::string& name, ParticleType settings);
    // The type's settings, to change while it runs (see ParticleType); null when there is none.
    ParticleType* particleType(const std::string& name);

    // --- Kill fields. Each name is unique, as for emitters.
    GroupPtr createKillField(const std::string& name, double x, double y, double radius);
    GroupPtr killField(const std::string& name) const;  // null when there is none
    bool addKillFieldListener(const std::string& name, KillFieldListener listener);

    // Moves every particle by `elapsedMs`, lets the running emitters give birth, removes the
    // particles whose life has ended, that left the content area or that a field caught, and then
    // reports the catches. A listener may call anything here but update itself.
    void update(double elapsedMs);

    // Every emitter, particle type, kill field and particle goes; emitters and fields leave their
    // groups, particles too.
    void cleanUp();

    int emitterCount() const { return static_cast<int>(emitters_.size()); }
    int particleTypeCount() const { return static_cast<int>(types_.size()); }
    int killFieldCount() const { return static_cast<int>(fields_.size()); }
    int particleCount() const { return static_cast<int>(particles_.size()); }

private:
    struct TypeEntry {
        std::string name;
        ParticleType settings;
        ImagePool pool;
        bool drawable;
    };
    struct Attachment {
        TypeEntry* type;
        double rate, duration, delay;
        double credit = 0.0;  // particles due but not yet born, as a fraction
    };
    struct EmitterEntry {
        std::string name;
        GroupPtr group;
        bool loops;
        bool running = false;
        double time = 0.0;  // ms since the start of the current run
        std::vector<Attachment> attachments;
        double length() const;
    };
    struct FieldEntry {
        std::string name;
        GroupPtr group;
        double radius;
        std::vector<std::shared_ptr<KillFieldListener>> listeners;
    };
    struct Particle {
        TypeEntry* type;
        std::shared_ptr<Image> image;
        double vx, vy;  // units a second in its group
        double age;     // ms
        double alpha, scale;
    };
    struct Catch {
        FieldEntry* field;
        TypeEntry* type;
        double x, y;
    };

    EmitterEntry* findEmitter(std::string_view name) const;
    TypeEntry* findType(std::string_view name) const;
    FieldEntry* findField(std::string_view name) const;

    void advanceEmitter(EmitterEntry& e, double ms);
    void emitSpan(EmitterEntry& e, Attachment& a, double from, double to, double after);
    void spawn(EmitterEntry& e, TypeEntry& type, double age);
    static void move(Particle& p, double ms);
    bool caught(const Particle& p);
    bool outsideContent(const Particle& p);
    void removeParticle(size_t index);
    void deliverCatches();

    Random& random_;
    Bounds contentArea_;
    std::vector<std::unique_ptr<EmitterEntry>> emitters_;
    std::vector<std::unique_ptr<TypeEntry>> types_;
    std::vector<std::unique_ptr<FieldEntry>> fields_;
    std::vector<Particle> particles_;
    std::vector<Catch> catches_;
    // Fields and types cleaned up while their reports go out stay until the reports are done.
    std::vector<std::unique_ptr<FieldEntry>> retiredFields_;
    std::vector<std::unique_ptr<TypeEntry>> retiredTypes_;
    const Group* cachedParent_ = nullptr;
    Matrix cachedTransform_;
    unsigned generation_ = 0;
    bool updating_ = false;
};

}  // namespace engine
