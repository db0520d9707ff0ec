#pragma once
// Easing curves in the classic form (time, start, change, duration): the value at `time` of a
// motion from `start` to `start + change` that lasts `duration`.
#include <string_view>

namespace engine::easing {

using Curve = double (*)(double t, double b, double c, double d);

double linear(double t, double b, double c, double d);
double inQuad(double t, double b, double c, double d);
double outQuad(double t, double b, double c, double d);
double inOutQuad(double t, double b, double c, double d);
double inCubic(double t, double b, double c, double d);
double outCubic(double t, double b, double c, double d);
double inOutCubic(double t, double b, double c, double d);
double inQuart(double t, double b, double c, double d);
double outQuart(double t, double b, double c, double d);
double inOutQuart(double t, double b, double c, double d);
double inQuint(double t, double b, double c, double d);
double outQuint(double t, double b, double c, double d);
double inOutQuint(double t, double b, double c, double d);
double inExpo(double t, double b, double c, double d);
double outExpo(double t, double b, double c, double d);
double inOutExpo(double t, double b, double c, double d);
double inSine(double t, double b, double c, double d);
double outSine(double t, double b, double c, double d);
double inOutSine(double t, double b, double c, double d);
double inCirc(double t, double b, double c, double d);
double outCirc(double t, double b, double c, double d);
double inOutCirc(double t, double b, double c, double d);
double inBack(double t, double b, double c, double d);
double outBack(double t, double b, double c, double d);
double inOutBack(double t, double b, double c, double d);
double inBounce(double t, double b, double c, double d);
double outBounce(double t, double b, double c, double d);
double inOutBounce(double t, double b, double c, double d);
double inElastic(double t, double b, double c, double d);
double outElastic(double t, double b, double c, double d);
double inOutElastic(double t, double b, double c, double d);

// The curve of a name such as "inOutQuad"; null for an unknown name.
Curve byName(std::string_view name);

}  // namespace engine::easing
