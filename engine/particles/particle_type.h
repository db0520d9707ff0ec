#pragma once
// A particle type: the picture a particle is drawn with and how it moves, fades and grows over its
// life. Speeds and growth are per second; times are milliseconds.
//
// The picture (imagePath, imageWidth, imageHeight) is read when the type is made. Every value whose
// name starts with "start" is read when a particle is born, so a change affects only the particles
// born after it; the others are read at every step of every particle of the type.
#include <string>

#include "engine/display/display_object.h"

namespace engine {

struct ParticleType {
    std::string imagePath;     // full path of the picture file
    double imageWidth = 0.0;   // drawn size before scaling
    double imageHeight = 0.0;
    double anchorX = 0.5;      // the particle's reference point, as a fraction of the picture
    double anchorY = 0.5;

    double lifeTime = 1000.0;  // ms

    // Speed at birth: startSpeed plus a random part in [0, startSpeedVariation).
    double startSpeed = 0.0;
    double startSpeedVariation = 0.0;
    // The direction at birth is the emitter's, spread evenly over this many degrees around it.
    double directionSpread = 0.0;
    // Downward pull: a weight of 1 accelerates by 980 units per second squared.
    double weight = 0.0;

    // Alpha at birth: startAlpha plus a random part in [0, startAlphaVariation).
    double startAlpha = 1.0;
    double startAlphaVariation = 0.0;
    // Alpha rises by fadeInSpeed a second, up to 1, until the fade-out begins: fadeOutDelay ms after
    // birth, from when alpha changes by fadeOutSpeed a second instead (negative to fade out). A
    // fadeOutSpeed of 0 means no fade-out.
    double fadeInSpeed = 0.0;
    double fadeOutSpeed = 0.0;
    double fadeOutDelay = 0.0;

    // Scale at birth: startScale plus a random part in [0, startScaleVariation); then it grows by
    // scaleInSpeed a second.
    double startScale = 1.0;
    double startScaleVariation = 0.0;
    double scaleInSpeed = 0.0;

    Color startColor{1.0f, 1.0f, 1.0f, 1.0f};  // the tint the particle is drawn with
    BlendMode blendMode = BlendMode::Normal;

    // Turns the particle at every step so that the top of its picture points where it moves.
    bool alignToMotion = false;
    // Removes the particle when its point leaves the content area.
    bool killOutsideScreen = false;
};

}  // namespace engine
