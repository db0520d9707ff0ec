#pragma once
// Synthesis of placeholder sounds: every name gets its own sound, the same on every build.
#include <cstdint>
#include <string_view>
#include <vector>

namespace placeholder {

constexpr int kSampleRate = 44100;

// FNV-1a of the name: the seed of everything a name's sound is made of.
uint32_t name_hash(std::string_view name);

// A plain sine tone with soft ends, `length_ms` long.
std::vector<int16_t> tone(double frequency, int length_ms);

// An effect: a short tone, 0.2 to 0.6 s, whose pitch, glide and colour come from the name.
std::vector<int16_t> effect_sound(std::string_view name);

// A theme: a tune of eight notes and a bass line, a few seconds long, that loops without a click.
std::vector<int16_t> theme_tune(std::string_view name);

// Length in milliseconds of the effect that `effect_sound` makes for the name.
int effect_length_ms(std::string_view name);

}  // namespace placeholder
