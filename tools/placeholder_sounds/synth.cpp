/*
 * Builds each sound as floating-point values between -1 and 1 and converts them to 16-bit samples
 * at the end. Named sounds take their parameters from name_hash, while notes and tunes take theirs
 * from a scale step and a voice. Longer pieces are mixed by adding notes into one buffer, each
 * shaped by the shared envelope. Nothing is kept between calls, so equal arguments give equal
 * samples.
 */
#include "tools/placeholder_sounds/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace placeholder {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;

int16_t to_sample(double value) {
    // Clamping comes first because overlapping notes can add up past 1, and an out-of-range value
    // would not fit in 16 bits.
    return static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
}

size_t sample_count(int length_ms) {
    // The 64-bit product matters: in a 32-bit int, lengths above about 48.7 seconds would
    // overflow. Fractions are dropped, so 1 ms gives 44 samples.
    return static_cast<size_t>(static_cast<int64_t>(length_ms) * kSampleRate / 1000);
}

// Linear rise over `attack` samples, then a fall that reaches zero at the last sample.
double envelope(size_t i, size_t count, size_t attack, double decay_power) {
    // An attack of 0 never enters this branch, which avoids dividing by zero for very short notes.
    if (i < attack) return static_cast<double>(i) / static_cast<double>(attack);
    double rest = 1.0 - static_cast<double>(i - attack) / static_cast<double>(count - attack);
    // The power shapes the fall: halfway through it, 2.0 leaves a gain of 0.25, 1.0 leaves 0.5 and
    // 0.6 still leaves about 0.66.
    return std::pow(std::max(rest, 0.0), decay_power);
}

// Adds a note of `count` samples at `start` into `out`, with a phase kept continuous inside it.
void add_note(std::vector<double>& out, size_t start, size_t count, double frequency, double amplitude,
              double overtone) {
    // The rise lasts 10 ms (441 samples), or a quarter of the note if that is shorter.
    size_t attack = std::min<size_t>(count / 4, kSampleRate / 100);
    for (size_t i = 0; i < count && start + i < out.size(); ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double wave = std::sin(kTwoPi * frequency * t) + overtone * std::sin(2.0 * kTwoPi * frequency * t);
        // Dividing by 1 + overtone keeps the wave within -1 to 1, so amplitude is the true upper
        // limit of the note.
        out[start + i] += amplitude * envelope(i, count, attack, 1.5) * wave / (1.0 + overtone);
    }
}
}  // namespace

uint32_t name_hash(std::string_view name) {
    uint32_t hash = 2166136261u;
    // Reading bytes as unsigned keeps the hash the same for non-ASCII names whether or not the
    // platform's char is signed.
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::vector<int16_t> tone(double frequency, int length_ms) {
    size_t count = sample_count(length_ms);
    size_t fade = std::min<size_t>(count / 2, kSampleRate / 200);
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        double gain = 1.0;
        if (i < fade) gain = static_cast<double>(i) / static_cast<double>(fade);
        // The last sample gets (1 - 1) / fade = 0, so the tone ends in silence just as it starts.
        if (count - i <= fade) gain = static_cast<double>(count - i - 1) / static_cast<double>(fade);
        out[i] = to_sample(0.5 * gain * std::sin(kTwoPi * frequency * static_cast<double>(i) / kSampleRate));
    }
    return out;
}

int effect_length_ms(std::string_view name) {
    // The remainder runs from 0 to 400, so 600 ms is included.
    return 200 + static_cast<int>(name_hash(name) % 401u);
}

std::vector<int16_t> effect_sound(std::string_view name) {
    uint32_t hash = name_hash(name);
    size_t count = sample_count(effect_length_ms(name));
    // Picks one of 24 semitones, from 330 Hz up to about 1246 Hz.
    double start_frequency = 330.0 * std::pow(2.0, static_cast<double>((hash >> 9) % 24u) / 12.0);
    // A glide up, a glide down or none, by up to half an octave.
    static constexpr std::array<double, 3> kGlides = {1.0, 1.41, 0.71};
    double end_frequency = start_frequency * kGlides[(hash >> 14) % 3u];
    double overtone = static_cast<double>((hash >> 17) % 4u) * 0.25;
    size_t attack = kSampleRate / 200;
    std::vector<int16_t> out(count);
    double phase = 0.0;
    for (size_t i = 0; i < count; ++i) {
        double along = static_cast<double>(i) / static_cast<double>(count);
        double frequency = start_frequency + (end_frequency - start_frequency) * along;
        // The phase is summed step by step because the frequency changes. Computing sin(2 pi f t)
        // with a moving f would overshoot: a glide from 440 to 620 Hz would end sounding like 800
        // Hz.
        phase += kTwoPi * frequency / kSampleRate;
        double wave = (std::sin(phase) + overtone * std::sin(2.0 * phase)) / (1.0 + overtone);
        out[i] = to_sample(0.6 * envelope(i, count, attack, 2.0) * wave);
    }
    return out;
}

double scale_frequency(int step) {
    static constexpr std::array<int, 8> kMajor = {0, 2, 4, 5, 7, 9, 11, 12};
    // Keeps the table index in range: step 0 plays as 1 and step 10 as 8. Step 6 is 9 semitones
    // up, about 880 Hz.
    const int n = std::clamp(step, 1, 8);
    return 523.25 * std::pow(2.0, kMajor[static_cast<size_t>(n - 1)] / 12.0);
}

namespace {
// Adds one note of the voice into `out` from `start`.
void add_voice(std::vector<double>& out, size_t start, size_t count, double frequency, Voice voice) {
    const size_t attack = std::min<size_t>(count / 4, kSampleRate / 50);
    for (size_t i = 0; i < count && start + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double w = kTwoPi * frequency * t;
        double wave = 0.0;
        if (voice == Voice::flute) {
            wave = (std::sin(w) + 0.1 * std::sin(2.0 * w)) / 1.1;
        } else {
            // The divisor is the sum of the partial weights, 1 + 0.45 + 0.25, which bounds the
            // wave to 1.
            wave = (std::sin(w) + 0.45 * std::sin(3.0 * w) + 0.25 * std::sin(5.0 * w)) / 1.7;
        }
        out[start + i] += 0.6 * envelope(i, count, attack, voice == Voice::flute ? 1.0 : 0.6) * wave;
    }
}
}  // namespace

std::vector<int16_t> voice_note(double frequency, Voice voice, int length_ms) {
    std::vector<double> mix(sample_count(length_ms), 0.0);
    add_voice(mix, 0, mix.size(), frequency, voice);
    std::vector<int16_t> out(mix.size());
    std::transform(mix.begin(), mix.end(), out.begin(), to_sample);
    return out;
}

std::vector<int16_t> voice_tune(const std::vector<timed_note>& notes, Voice voice, int note_ms) {
    int end_ms = 0;
    // Notes may come in any order, since the latest end is searched for. Starts at 0 and 500 ms
    // with 350 ms notes give 850 ms, or 37485 samples; no notes give an empty result.
    for (const auto& n : notes) end_ms = std::max(end_ms, n.start_ms + note_ms);
    std::vector<double> mix(sample_count(end_ms), 0.0);
    for (const auto& n : notes)
        add_voice(mix, sample_count(n.start_ms), sample_count(note_ms), scale_frequency(n.step), voice);
    std::vector<int16_t> out(mix.size());
    std::transform(mix.begin(), mix.end(), out.begin(), to_sample);
    return out;
}

std::vector<int16_t> theme_tune(std::string_view name) {
    uint32_t hash = name_hash(name);
    static constexpr std::array<int, 6> kPentatonic = {0, 2, 4, 7, 9, 12};
    constexpr int kNotes = 8;
    constexpr int kNoteMs = 500;
    // One of seven semitones, from 220 Hz to about 311 Hz.
    double root = 220.0 * std::pow(2.0, static_cast<double>(hash % 7u) / 12.0);
    size_t note = sample_count(kNoteMs);
    std::vector<double> mix(note * kNotes, 0.0);
    uint32_t state = hash | 1u;
    for (int n = 0; n < kNotes; ++n) {
        state = state * 1664525u + 1013904223u;
        // The upper bits are used because the low bits of such a generator repeat after short
        // cycles.
        int step = kPentatonic[(state >> 16) % kPentatonic.size()];
        double frequency = root * 2.0 * std::pow(2.0, step / 12.0);
        add_note(mix, note * static_cast<size_t>(n), note, frequency, 0.35, 0.3);
        if (n % 2 == 0) {
            // The bass alternates between the root an octave down and the fifth above that. Each
            // bass note lasts two melody notes, so the one at n = 6 ends exactly with the buffer,
            // and the peak stays within 0.35 + 0.3 = 0.65.
            double bass = root * (n % 4 == 0 ? 0.5 : 0.75);
            add_note(mix, note * static_cast<size_t>(n), note * 2, bass, 0.3, 0.0);
        }
    }
    std::vector<int16_t> out(mix.size());
    std::transform(mix.begin(), mix.end(), out.begin(), to_sample);
    return out;
}

}  // namespace placeholder
