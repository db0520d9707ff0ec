/*
 * Computes eased values from elapsed time t, start b, change c and duration d, and finds a curve
 * by name. The curves hold no state: they scale t by d, shape the result and map it onto b and c.
 * The in-out forms join two mirrored halves that meet at b + c/2. Nothing is clamped and d is a
 * divisor, so t is expected within 0 to d, and d above zero.
 */
#include "engine/transition/easing.h"

#include <cmath>
#include <utility>

namespace engine::easing {

namespace {
// Gives inBack and outBack an overshoot of about 10% of c.
constexpr double kBack = 1.70158;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

double linear(double t, double b, double c, double d) { return c * t / d + b; }

double inQuad(double t, double b, double c, double d) { t /= d; return c * t * t + b; }
double outQuad(double t, double b, double c, double d) { t /= d; return -c * t * (t - 2) + b; }
double inOutQuad(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) return c / 2 * t * t + b;
    t -= 1;
    // At three quarters of d, t is now 0.5 and the result is b - c/2 * (0.5 * -1.5 - 1) = b +
    // 0.875c.
    return -c / 2 * (t * (t - 2) - 1) + b;
}

double inCubic(double t, double b, double c, double d) { t /= d; return c * t * t * t + b; }
double outCubic(double t, double b, double c, double d) { t = t / d - 1; return c * (t * t * t + 1) + b; }
double inOutCubic(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) return c / 2 * t * t * t + b;
    // t now runs from -1 to 0, so the cube plus 2 goes from 1 to 2 and this half from c/2 to c.
    t -= 2;
    return c / 2 * (t * t * t + 2) + b;
}

double inQuart(double t, double b, double c, double d) { t /= d; return c * t * t * t * t + b; }
double outQuart(double t, double b, double c, double d) { t = t / d - 1; return -c * (t * t * t * t - 1) + b; }
double inOutQuart(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) return c / 2 * t * t * t * t + b;
    t -= 2;
    // An even power is positive below zero too, hence the flipped sign: 1 - 2 gives c/2 at the
    // middle, 0 - 2 gives c at the end.
    return -c / 2 * (t * t * t * t - 2) + b;
}

double inQuint(double t, double b, double c, double d) { t /= d; return c * t * t * t * t * t + b; }
double outQuint(double t, double b, double c, double d) { t = t / d - 1; return c * (t * t * t * t * t + 1) + b; }
double inOutQuint(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) return c / 2 * t * t * t * t * t + b;
    t -= 2;
    return c / 2 * (t * t * t * t * t + 2) + b;
}

// The power is still 2^-10 at t = 0, about 0.001c, so the start is returned exactly.
double inExpo(double t, double b, double c, double d) { return t == 0 ? b : c * std::pow(2, 10 * (t / d - 1)) + b; }
double outExpo(double t, double b, double c, double d) { return t == d ? b + c : c * (-std::pow(2, -10 * t / d) + 1) + b; }
double inOutExpo(double t, double b, double c, double d) {
    if (t == 0) return b;
    if (t == d) return b + c;
    t /= d / 2;
    if (t < 1) return c / 2 * std::pow(2, 10 * (t - 1)) + b;
    return c / 2 * (-std::pow(2, -10 * (t - 1)) + 2) + b;
}

double inSine(double t, double b, double c, double d) { return -c * std::cos(t / d * (kPi / 2)) + c + b; }
double outSine(double t, double b, double c, double d) { return c * std::sin(t / d * (kPi / 2)) + b; }
double inOutSine(double t, double b, double c, double d) { return -c / 2 * (std::cos(kPi * t / d) - 1) + b; }

// Beyond d the root's argument turns negative and the result is NaN.
double inCirc(double t, double b, double c, double d) { t /= d; return -c * (std::sqrt(1 - t * t) - 1) + b; }
double outCirc(double t, double b, double c, double d) { t = t / d - 1; return c * std::sqrt(1 - t * t) + b; }
double inOutCirc(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
    t -= 2;
    return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
}

double inBack(double t, double b, double c, double d) { t /= d; return c * t * t * ((kBack + 1) * t - kBack) + b; }
double outBack(double t, double b, double c, double d) {
    t = t / d - 1;
    return c * (t * t * ((kBack + 1) * t + kBack) + 1) + b;
}
double inOutBack(double t, double b, double c, double d) {
    // Each half is scaled by c/2, so the constant is enlarged to keep the overshoot near 10% of
    // the whole change.
    const double s = kBack * 1.525;
    t /= d / 2;
    if (t < 1) return c / 2 * (t * t * ((s + 1) * t - s)) + b;
    t -= 2;
    return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b;
}

// Four parabolas of equal steepness, each reaching b + c at its end. At t = 0.5d the second
// applies: 0.5 - 1.5/2.75 is about -0.045, giving b + 0.7656c.
double outBounce(double t, double b, double c, double d) {
    t /= d;
    if (t < 1 / 2.75) return c * (7.5625 * t * t) + b;
    if (t < 2 / 2.75) { t -= 1.5 / 2.75; return c * (7.5625 * t * t + 0.75) + b; }
    if (t < 2.5 / 2.75) { t -= 2.25 / 2.75; return c * (7.5625 * t * t + 0.9375) + b; }
    t -= 2.625 / 2.75;
    return c * (7.5625 * t * t + 0.984375) + b;
}
// Runs outBounce backwards in time, with a zero start so that b is added only once.
double inBounce(double t, double b, double c, double d) { return c - outBounce(d - t, 0, c, d) + b; }
double inOutBounce(double t, double b, double c, double d) {
    if (t < d / 2) return inBounce(t * 2, 0, c, d) * 0.5 + b;
    return outBounce(t * 2 - d, 0, c, d) * 0.5 + c * 0.5 + b;
}

double inElastic(double t, double b, double c, double d) {
    if (t == 0) return b;
    t /= d;
    if (t == 1) return b + c;
    // p is the wave's period and s a quarter of it, which puts the sine at -1 when t reaches d, so
    // the curve arrives at b + c.
    const double p = d * 0.3, s = p / 4;
    t -= 1;
    return -(c * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
}
double outElastic(double t, double b, double c, double d) {
    if (t == 0) return b;
    t /= d;
    // Without this the end would miss by about 0.0005c, as 2^-10 still scales the sine.
    if (t == 1) return b + c;
    const double p = d * 0.3, s = p / 4;
    return c * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * kPi) / p) + c + b;
}
double inOutElastic(double t, double b, double c, double d) {
    if (t == 0) return b;
    t /= d / 2;
    if (t == 2) return b + c;
    const double p = d * (0.3 * 1.5), s = p / 4;
    if (t < 1) {
        t -= 1;
        return -0.5 * (c * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
    }
    // Both halves give c/2 where they meet: the sine is -1 there, so this one yields c - 0.5c.
    t -= 1;
    return c * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * kPi) / p) * 0.5 + c + b;
}

Curve byName(std::string_view name) {
    static const std::pair<std::string_view, Curve> table[] = {
        {"linear", linear},       {"inQuad", inQuad},         {"outQuad", outQuad},
        {"inOutQuad", inOutQuad}, {"inCubic", inCubic},       {"outCubic", outCubic},
        {"inOutCubic", inOutCubic}, {"inQuart", inQuart},     {"outQuart", outQuart},
        {"inOutQuart", inOutQuart}, {"inQuint", inQuint},     {"outQuint", outQuint},
        {"inOutQuint", inOutQuint}, {"inExpo", inExpo},       {"outExpo", outExpo},
        {"inOutExpo", inOutExpo}, {"inSine", inSine},         {"outSine", outSine},
        {"inOutSine", inOutSine}, {"inCirc", inCirc},         {"outCirc", outCirc},
        {"inOutCirc", inOutCirc}, {"inBack", inBack},         {"outBack", outBack},
        {"inOutBack", inOutBack}, {"inBounce", inBounce},     {"outBounce", outBounce},
        {"inOutBounce", inOutBounce}, {"inElastic", inElastic}, {"outElastic", outElastic},
        {"inOutElastic", inOutElastic},
    };
    // Names match exactly, case included; a caller must check for null before calling the result.
    for (const auto& [n, f] : table)
        if (n == name) return f;
    return nullptr;
}

}  // namespace engine::easing
