/*
 * Simulates particles and shows each one through a pooled Image. A JSON record becomes
 * EmitterSettings, start() opens the emission, and each update() first ages, moves and shows the
 * living particles and then emits new ones, which are brought up to the end of the step as they
 * spawn. Ending the emission leaves living particles alone; they run out their lives as long as
 * update() is called. Positions have y pointing up and velocities are per second, while ages and
 * the steps of colour, size and rotation are in milliseconds.
 */
#include "engine/particles/particle_emitter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/data/json.h"

namespace engine {

namespace {

constexpr double kAdditiveDestination = 1.0;  // the blend factor "one"
// As a finish size this is a mark, not a length: the particle keeps its start size.
constexpr int kFinishLikeStart = -1;
// Limits the memory set aside up front, not the number of particles; the list grows past it when
// maxParticles is larger.
constexpr int kReservedParticles = 4096;

// A key whose value is not a number counts as missing, so eitherOf() goes on to the other
// spelling.
bool has(const nlohmann::json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_number();
}

// Joins prefix and channel, as in "startColor" + "Red". Each channel falls back by itself, so a
// record that gives just "finishColorAlpha" as 0 fades out in its start colour.
Color color(const nlohmann::json& record, const std::string& prefix, Color fallback) {
    auto channel = [&](const char* name, float f) {
        return static_cast<float>(number_or(record, (prefix + name).c_str(), f));
    };
    return {channel("Red", fallback.r), channel("Green", fallback.g), channel("Blue", fallback.b),
            channel("Alpha", fallback.a)};
}

// The first of two spellings that the record holds.
double eitherOf(const nlohmann::json& record, const char* key, const char* other, double fallback) {
    return has(record, key) ? number_or(record, key, fallback) : number_or(record, other, fallback);
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

EmitterSettings EmitterSettings::fromRecord(const nlohmann::json& record) {
    EmitterSettings s;
    if (!record.is_object()) {
        log_line("particles: an emitter record must be an object");
        return s;
    }
    if (auto it = record.find("textureFileName"); it != record.end() && it->is_string()) s.textureFileName = *it;
    // Clamped while still a double, because converting a value outside the range of int is
    // undefined.
    s.maxParticles = static_cast<int>(std::clamp(number_or(record, "maxParticles", 0.0), 0.0, 1e6));
    s.lifespan = number_or(record, "particleLifespan", s.lifespan);
    s.lifespanVariance = number_or(record, "particleLifespanVariance", 0.0);
    s.speed = number_or(record, "speed", 0.0);
    s.speedVariance = number_or(record, "speedVariance", 0.0);
    s.angle = number_or(record, "angle", 0.0);
    s.angleVariance = number_or(record, "angleVariance", 0.0);
    s.gravityX = number_or(record, "gravityx", 0.0);
    s.gravityY = number_or(record, "gravityy", 0.0);
    s.radialAcceleration = number_or(record, "radialAcceleration", 0.0);
    s.radialAccelVariance = eitherOf(record, "radialAccelVariance", "radialAccelerationVariance", 0.0);
    s.tangentialAcceleration = number_or(record, "tangentialAcceleration", 0.0);
    s.tangentialAccelVariance = eitherOf(record, "tangentialAccelVariance", "tangentialAccelerationVariance", 0.0);
    s.startColor = color(record, "startColor", s.startColor);
    s.startColorVariance = color(record, "startColorVariance", s.startColorVariance);
    // The finish values fall back on the start values just read, so the start values have to be
    // read first.
    s.finishColor = color(record, "finishColor", s.startColor);
    s.finishColorVariance = color(record, "finishColorVariance", s.startColorVariance);
    s.startSize = number_or(record, "startParticleSize", 0.0);
    s.startSizeVariance = number_or(record, "startParticleSizeVariance", 0.0);
    s.finishSize = number_or(record, "finishParticleSize", s.startSize);
    if (s.finishSize == kFinishLikeStart) s.finishSize = s.startSize;
    s.finishSizeVariance =
        eitherOf(record, "finishParticleSizeVariance", "FinishParticleSizeVariance", s.startSizeVariance);
    s.rotationStart = number_or(record, "rotationStart", 0.0);
    s.rotationStartVariance = number_or(record, "rotationStartVariance", 0.0);
    s.rotationEnd = number_or(record, "rotationEnd", s.rotationStart);
    s.rotationEndVariance = number_or(record, "rotationEndVariance", s.rotationStartVariance);
    s.sourceVarianceX = number_or(record, "sourcePositionVariancex", 0.0);
    s.sourceVarianceY = number_or(record, "sourcePositionVariancey", 0.0);
    // A negative duration, the default, means that emission goes on until stop().
    s.duration = number_or(record, "duration", -1.0);
    if (number_or(record, "blendFuncDestination", 771.0) == kAdditiveDestination) s.blendMode = BlendMode::Add;
    if (number_or(record, "emitterType", 0.0) != 0.0) {
        log_line("particles: only gravity emitters are drawn; " + s.textureFileName + " moves as one");
    }
    return s;
}

ParticleEmitter::ParticleEmitter(EmitterSettings settings, std::string texturePath, Random& random)
    : settings_(std::move(settings)),
      random_(random),
      pool_(texturePath, settings_.startSize, settings_.startSize),
      drawable_(false) {
    std::error_code ec;
    // With the error code a failed check does not throw; it counts as a missing file.
    drawable_ = std::filesystem::is_regular_file(texturePath, ec);
    if (!drawable_) log_line("particles: " + texturePath + " not found; the emitter draws nothing");
    particles_.reserve(static_cast<size_t>(std::min(settings_.maxParticles, kReservedParticles)));
}

std::shared_ptr<ParticleEmitter> ParticleEmitter::fromRecord(const nlohmann::json& record,
                                                             const std::filesystem::path& resourceFolder,
                                                             Random& random) {
    EmitterSettings settings = EmitterSettings::fromRecord(record);
    if (settings.textureFileName.empty()) log_line("particles: the emitter record names no texture");
    const std::string path =
        settings.textureFileName.empty() ? std::string() : (resourceFolder / settings.textureFileName).string();
    return std::make_shared<ParticleEmitter>(std::move(settings), path, random);
}

void ParticleEmitter::start() {
    // A second start() while running changes nothing. After an end it begins a new run with the
    // clock and the credit at zero; particles still alive stay.
    if (running_) return;
    running_ = true;
    elapsed_ = 0.0;
    credit_ = 0.0;
}

void ParticleEmitter::stop() { running_ = false; }

void ParticleEmitter::update(double elapsedMs) {
    // Written this way round to turn away NaN as well, which a test for <= 0 would let through.
    if (!(elapsedMs > 0.0)) return;
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += elapsedMs;
        if (p.age >= p.life) {
            removeParticle(i);
            // removeParticle() has put the last particle in this slot, so i stays put and that
            // particle still gets its step.
            continue;
        }
        move(p, elapsedMs);
        show(p);
        ++i;
    }
    if (running_) emit(elapsedMs);
}

void ParticleEmitter::emit(double ms) {
    const double durationMs = settings_.duration * 1000.0;
    // With a duration of 2 s, 1990 ms elapsed and a step of 16 ms, the emission ends here: active
    // is 10 ms and tail 6 ms.
    const bool ends = durationMs >= 0.0 && elapsed_ + ms >= durationMs;
    const double active = ends ? std::max(0.0, durationMs - elapsed_) : ms;
    const double tail = ms - active;  // lived after the duration ended in this step
    elapsed_ += ms;
    if (ends) running_ = false;

    // This rate keeps about maxParticles alive: 100 particles living 2 s make 50 a second. A 16 ms
    // step then earns 0.8 credit, and the fraction carries over to the next step.
    const double rate = settings_.lifespan > 0.0 ? settings_.maxParticles / settings_.lifespan : 0.0;
    // Comes after the clock and running_ are updated, so an emitter that draws nothing still ends
    // on time.
    if (rate <= 0.0 || !drawable_) return;
    credit_ += rate * active / 1000.0;
    while (credit_ >= 1.0) {
        if (particleCount() >= settings_.maxParticles) {
            // Whole credits are dropped while the emitter is full; saved up, they would come out
            // as a burst once room appeared.
            credit_ = std::fmod(credit_, 1.0);
            break;
        }
        credit_ -= 1.0;
        // This particle fell due `credit / rate` seconds before the end of the active time.
        spawn(credit_ / rate * 1000.0 + tail);
    }
}

Color ParticleEmitter::spreadColor(Color base, Color variance) {
    // Clamped here so that the steps worked out in spawn() run between two colours that can be
    // shown.
    auto channel = [&](float b, float v) { return clamp01(b + v * static_cast<float>(spread())); };
    const float r = channel(base.r, variance.r);
    const float g = channel(base.g, variance.g);
    const float b = channel(base.b, variance.b);
    const float a = channel(base.a, variance.a);
    return {r, g, b, a};
}

// age is how long before the end of this step the particle was due.
void ParticleEmitter::spawn(double age) {
    const EmitterSettings& s = settings_;
    Particle p{};
    p.life = (s.lifespan + s.lifespanVariance * spread()) * 1000.0;
    // A life of zero would divide by zero in the steps below, and a particle older than its life
    // is already over. Its credit is spent all the same.
    if (p.life <= 0.0 || age >= p.life) return;
    p.age = age;
    p.x = s.sourceVarianceX * spread();
    p.y = s.sourceVarianceY * spread();
    const double angle = (s.angle + s.angleVariance * spread()) * M_PI / 180.0;
    const double speed = s.speed + s.speedVariance * spread();
    p.vx = std::cos(angle) * speed;
    p.vy = std::sin(angle) * speed;
    p.radial = s.radialAcceleration + s.radialAccelVariance * spread();
    p.tangential = s.tangentialAcceleration + s.tangentialAccelVariance * spread();

    p.color = spreadColor(s.startColor, s.startColorVariance);
    const Color finish = spreadColor(s.finishColor, s.finishColorVariance);
    const auto life = static_cast<float>(p.life);
    p.colorStep = {(finish.r - p.color.r) / life, (finish.g - p.color.g) / life, (finish.b - p.color.b) / life,
                   (finish.a - p.color.a) / life};
    p.size = std::max(0.0, s.startSize + s.startSizeVariance * spread());
    const double finishSize = std::max(0.0, s.finishSize + s.finishSizeVariance * spread());
    // Change per millisecond: from size 10 to 30 over a life of 2000 ms is 0.01. The finish is
    // drawn once, so the particle heads for it in a straight line.
    p.sizeStep = (finishSize - p.size) / p.life;
    p.rotation = s.rotationStart + s.rotationStartVariance * spread();
    const double rotationEnd = s.rotationEnd + s.rotationEndVariance * spread();
    p.rotationStep = (rotationEnd - p.rotation) / p.life;

    p.image = pool_.take();
    // The image may have served another particle, so its settings are made anew, and it must be
    // inserted again because give() took it out of its group.
    p.image->setAnchor(0.5, 0.5);
    p.image->blendMode = s.blendMode;
    p.image->isVisible = true;
    insert(p.image);
    // Catches up on the time since birth, so particles of one step do not sit bunched at the
    // source.
    if (age > 0.0) move(p, age);
    show(p);
    particles_.push_back(std::move(p));
}

void ParticleEmitter::move(Particle& p, double ms) const {
    const double dt = ms / 1000.0;
    const double distance = std::hypot(p.x, p.y);
    // At the origin there is no direction; zero leaves gravity alone to act and avoids dividing by
    // zero.
    const double rx = distance > 0.0 ? p.x / distance : 0.0;
    const double ry = distance > 0.0 ? p.y / distance : 0.0;
    // Radial pulls away from the origin, tangential turns counter-clockwise (y up).
    const double ax = settings_.gravityX + rx * p.radial - ry * p.tangential;
    const double ay = settings_.gravityY + ry * p.radial + rx * p.tangential;
    // Velocity changes first and the position then uses the new velocity, so the path depends
    // slightly on the step length.
    p.vx += ax * dt;
    p.vy += ay * dt;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    const auto fms = static_cast<float>(ms);
    p.color = {p.color.r + p.colorStep.r * fms, p.color.g + p.colorStep.g * fms, p.color.b + p.colorStep.b * fms,
               p.color.a + p.colorStep.a * fms};
    p.size = std::max(0.0, p.size + p.sizeStep * ms);
    p.rotation += p.rotationStep * ms;
}

void ParticleEmitter::show(Particle& p) const {
    Image& image = *p.image;
    image.x = p.x;
    // Particles count y upwards and images downwards.
    image.y = -p.y;
    image.setWidth(p.size);
    image.setHeight(p.size);
    image.rotation = p.rotation;
    // The sums built up in move() can drift just past 0 or 1 through rounding, hence the clamps.
    // The fill stays opaque because the particle's alpha is applied to the image as a whole.
    image.setFillColor(clamp01(p.color.r), clamp01(p.color.g), clamp01(p.color.b), 1.0f);
    image.setAlpha(p.color.a);
}

void ParticleEmitter::removeParticle(size_t index) {
    Particle& p = particles_[index];
    // Given back before the slot is overwritten, which would otherwise lose the image to the pool.
    pool_.give(std::move(p.image));
    // Filling the gap with the last particle avoids shifting the rest, at the price of their
    // order. The last one itself is not moved onto itself.
    if (index + 1 != particles_.size()) p = std::move(particles_.back());
    particles_.pop_back();
}

}  // namespace engine
