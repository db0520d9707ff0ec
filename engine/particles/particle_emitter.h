#pragma once
// The engine's particle emitter, made from the flat parameter record of a particle-effect editor's
// emitter file (frame/pex reads one): a display group that draws its particles as its own children,
// around its origin.
//
// The record's values are in the editors' terms: times in seconds, speeds in units a second,
// angles in degrees counter-clockwise from the x axis, and y pointing up (gravity y -300 pulls
// down). Each "...Variance" spreads its value evenly both ways. The emitter gives birth to
// maxParticles / particleLifespan particles a second, never more than maxParticles at once, for
// `duration` seconds after its start (a negative duration: until stopped).
//
// Nothing moves between updates. Images are pooled, so a steady stream allocates nothing.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/random.h"
#include "engine/display/display_object.h"
#include "engine/particles/image_pool.h"

namespace engine {

struct EmitterSettings {
    std::string textureFileName;
    int maxParticles = 0;
    double lifespan = 1.0, lifespanVariance = 0.0;  // seconds
    double speed = 0.0, speedVariance = 0.0;
    double angle = 0.0, angleVariance = 0.0;
    double gravityX = 0.0, gravityY = 0.0;
    double radialAcceleration = 0.0, radialAccelVariance = 0.0;
    double tangentialAcceleration = 0.0, tangentialAccelVariance = 0.0;
    Color startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
    Color finishColor{1, 1, 1, 1}, finishColorVariance{0, 0, 0, 0};
    double startSize = 0.0, startSizeVariance = 0.0;  // the particle's width and height
    double finishSize = 0.0, finishSizeVariance = 0.0;
    double rotationStart = 0.0, rotationStartVariance = 0.0;  // degrees, clockwise on screen
    double rotationEnd = 0.0, rotationEndVariance = 0.0;
    double sourceVarianceX = 0.0, sourceVarianceY = 0.0;
    double duration = -1.0;  // seconds
    BlendMode blendMode = BlendMode::Normal;

    // Reads the record's keys (maxParticles, particleLifespan, gravityx, startColorRed, ...). A
    // missing key keeps its default; a missing finish colour, finish size or end rotation (or a
    // finish size of -1) is the start's. The blend is additive when blendFuncDestination is 1 (one).
    static EmitterSettings fromRecord(const nlohmann::json& record);
};

class ParticleEmitter : public Group {
public:
    // `texturePath` is the full path of the particle picture; a missing file is logged and the
    // emitter draws nothing. Randomness comes from `random`, which must outlive the updates.
    ParticleEmitter(EmitterSettings settings, std::string texturePath, Random& random);
    // The emitter of a record whose textureFileName lies in `resourceFolder`.
    static std::shared_ptr<ParticleEmitter> fromRecord(const nlohmann::json& record,
                                                       const std::filesystem::path& resourceFolder, Random& random);

    // Emitters are made stopped. Starting a stopped emitter begins its duration again; a stopped
    // one makes no new particles, and those in flight live on.
    void start();
    void stop();
    bool isRunning() const { return running_; }

    // Moves every particle by `elapsedMs`, removes those whose life has ended and gives birth to new
    // ones while running.
    void update(double elapsedMs);

    int particleCount() const { return static_cast<int>(particles_.size()); }
    const EmitterSettings& settings() const { return settings_; }

private:
    struct Particle {
        std::shared_ptr<Image> image;
        double x, y, vx, vy;  // around the origin, y up
        double radial, tangential;
        double age, life;  // ms
        Color color, colorStep;  // the step is a millisecond's change
        double size, sizeStep;
        double rotation, rotationStep;
    };

    void emit(double ms);
    void spawn(double age);
    double spread() { return random_.uniform() * 2.0 - 1.0; }
    Color spreadColor(Color base, Color variance);
    void move(Particle& p, double ms) const;
    void show(Particle& p) const;
    void removeParticle(size_t index);

    EmitterSettings settings_;
    Random& random_;
    ImagePool pool_;
    bool drawable_;
    std::vector<Particle> particles_;
    bool running_ = false;
    double elapsed_ = 0.0;  // ms since the start
    double credit_ = 0.0;   // particles due but not yet born, as a fraction
};

}  // namespace engine
