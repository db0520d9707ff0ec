#pragma once
#include <SDL.h>

#include <optional>
#include <string>

namespace tools {

struct Colour {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    Uint8 a = 255;
};

// "#rrggbb" or "#rrggbbaa".
std::optional<Colour> parse_colour(const std::string& text);
// Towards black (amount < 0) or white (amount > 0), by the fraction |amount|.
Colour shade(Colour colour, double amount);
Colour mix(Colour a, Colour b, double t);
Colour with_alpha(Colour colour, double alpha);

}  // namespace tools
