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

// Voices of pitched notes: a soft flute (a sine with a touch of its octave) and a singing voice
// (odd overtones, reedy). Both sound the same pitch for the same step.
enum class Voice { flute, sung };

// The frequency of step n of a major scale: step 1 is C5, step 8 an octave higher.
double scale_frequency(int step);

// One note of a voice, `length_ms` long, with a soft attack and decay.
std::vector<int16_t> voice_note(double frequency, Voice voice, int length_ms);

// A tune: each note (its start in ms and its step) sounded in the voice for `note_ms`; the tune
// lasts until the last note has ended.
struct timed_note {
    int start_ms = 0;
    int step = 1;
};
std::vector<int16_t> voice_tune(const std::vector<timed_note>& notes, Voice voice, int note_ms);

// Length in milliseconds of the effect that `effect_sound` makes for the name.
int effect_length_ms(std::string_view name);

}  // namespace placeholder
