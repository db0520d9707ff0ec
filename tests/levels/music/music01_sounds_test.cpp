// The choir's sounds, decoded: the flutes and the lead's notes share their pitches in two voices,
// and each song's recording sounds the melody's own notes at their times.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/mixer_device.h"
#include "levels/music/music01.h"

namespace zef {
namespace {

namespace fs = std::filesystem;

// The first channel of a decoded sound, as numbers from -1 to 1, and its sample rate.
struct Decoded {
    std::vector<double> samples;
    // Stays 0 when decoding failed; ms() then gives 0 instead of dividing by it.
    int rate = 0;
    double ms() const { return rate ? 1000.0 * static_cast<double>(samples.size()) / rate : 0.0; }
};

// Turns sound files into plain samples and measures them. Both tests decode first and then ask for
// pitch, strength or loudness in a window given in milliseconds, which each helper converts to
// sample indices with the decoded rate.
class MusicSounds : public ::testing::Test {
protected:
    Decoded decode(const std::string& name) {
        Decoded d;
        const std::string path = (fs::path(ZEF_TEST_RES_DIR) / "res/sounds" / (name + ".mp3")).string();
        std::string error;
        engine::ChunkPtr chunk = device.load_chunk(path, error);
        EXPECT_TRUE(chunk) << name << ": " << error;
        // The expectation above does not stop the test, so a failed load returns no samples, for
        // which pitch() gives 0.
        if (!chunk) return d;
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        // SDL_mixer converts a chunk to the device's output format on loading, so the device, not
        // the file, tells how to read the bytes.
        Mix_QuerySpec(&frequency, &format, &channels);
        EXPECT_EQ(format, AUDIO_S16SYS);
        const auto* s = reinterpret_cast<const int16_t*>(chunk->abuf);
        // Two bytes for each channel's sample: 4096 bytes in stereo are 1024 frames.
        const size_t frames = chunk->alen / (2u * static_cast<size_t>(channels));
        d.rate = frequency;
        for (size_t i = 0; i < frames; ++i) d.samples.push_back(s[i * static_cast<size_t>(channels)] / 32768.0);
        return d;
    }

    // The pitch in a window, from the rising zero crossings.
    static double pitch(const Decoded& d, double from_ms, double to_ms) {
        const size_t a = static_cast<size_t>(from_ms * d.rate / 1000), b = static_cast<size_t>(to_ms * d.rate / 1000);
        std::vector<double> rises;
        // Starts one past the window's beginning because each step also looks at the sample before
        // it.
        for (size_t i = a + 1; i < b && i < d.samples.size(); ++i) {
            if (d.samples[i - 1] < 0 && d.samples[i] >= 0) {
                // The crossing is placed between the two samples by a straight line: from -0.1 to
                // 0.3 it lies 0.25 of the way. The first is strictly negative, so the divisor is
                // never 0.
                const double f = d.samples[i - 1] / (d.samples[i - 1] - d.samples[i]);
                rises.push_back(static_cast<double>(i - 1) + f);
            }
        }
        if (rises.size() < 3) return 0;
        // n crossings enclose n - 1 periods: 5 crossings over 400 samples at 44100 give 44100 * 4
        // / 400 = 441 Hz.
        return d.rate * static_cast<double>(rises.size() - 1) / (rises.back() - rises.front());
    }

    // The strength of one frequency in a window (Goertzel), relative to the window's length.
    static double strength(const Decoded& d, double frequency, double from_ms, double to_ms) {
        const size_t a = static_cast<size_t>(from_ms * d.rate / 1000), b = static_cast<size_t>(to_ms * d.rate / 1000);
        // The angle by which the wanted frequency advances in one sample.
        const double w = 2 * std::numbers::pi * frequency / d.rate;
        double s1 = 0, s2 = 0;
        for (size_t i = a; i < b && i < d.samples.size(); ++i) {
            const double s0 = d.samples[i] + 2 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The magnitude comes from the last two states alone. A steady sine of amplitude A gives
        // about A / 2, and the tests use only ratios of strengths, where that factor cancels.
        return std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / static_cast<double>(b - a);
    }

    // The root mean square over the window. Samples missing past the end of the sound count as
    // silence, because the divisor is the window's full length.
    static double loudness(const Decoded& d, double from_ms, double to_ms) {
        const size_t a = static_cast<size_t>(from_ms * d.rate / 1000), b = static_cast<size_t>(to_ms * d.rate / 1000);
        double sum = 0;
        for (size_t i = a; i < b && i < d.samples.size(); ++i) sum += d.samples[i] * d.samples[i];
        return std::sqrt(sum / static_cast<double>(std::max<size_t>(b - a, 1)));
    }

    // The dummy driver decodes without any sound hardware.
    engine::MixerDevice device{engine::MixerDevice::Driver::dummy, 8};
};

TEST_F(MusicSounds, EachFluteAndTheLeadsNoteShareAPitchInTwoVoicesRisingAnOctave) {
    ASSERT_TRUE(device.is_open()) << device.error();
    double previous = 0, first = 0, last = 0;
    for (int i = 1; i <= 8; ++i) {
        const Decoded flute = decode("music_f" + std::to_string(i));
        const Decoded lead = decode("music_u" + std::to_string(i));
        const double pf = pitch(flute, 80, 300), pl = pitch(lead, 80, 300);
        EXPECT_NEAR(pl / pf, 1.0, 0.02) << i;
        // A step of more than 3 percent is asked for; a semitone is about 6. The pair's own
        // tolerance of 2 percent is smaller than that step.
        EXPECT_GT(pf, previous * 1.03) << "flute " << i << " is not higher than flute " << i - 1;
        previous = pf;
        if (i == 1) first = pf;
        last = pf;
        // The lead's voice is reedy (a strong third overtone); the flute's is not.
        const double flute_reed = strength(flute, 3 * pf, 80, 300) / strength(flute, pf, 80, 300);
        // Dividing by the strength of the fundamental makes the figure independent of how loud the
        // recording is.
        const double lead_reed = strength(lead, 3 * pl, 80, 300) / strength(lead, pl, 80, 300);
        EXPECT_LT(flute_reed, 0.1) << i;
        EXPECT_GT(lead_reed, 0.3) << i;
    }
    // The eighth flute must lie between 1.96 and 2.04 times the first.
    EXPECT_NEAR(last / first, 2.0, 0.04);
}

TEST_F(MusicSounds, EachRecordingSoundsItsMelodysNotesAtTheirTimes) {
    ASSERT_TRUE(device.is_open()) << device.error();
    std::ifstream in(fs::path(ZEF_TEST_RES_DIR) / "res/music/melodies.json");
    // Parsing without exceptions yields a discarded value for a missing or broken file, and the
    // next check then fails because it is no object.
    const auto melodies = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(melodies.is_object());
    for (const auto& song : music01::play_list()) {
        SCOPED_TRACE(song);
        const auto& keys = melodies["animations"][song]["events"];
        ASSERT_FALSE(keys.empty());
        const Decoded d = decode(song);
        // Key times are in seconds. A last note at 4.0 s gives 4350 ms, so the recording may last
        // from 4270 to 4430.
        const double end_ms = keys.back()["time"].get<double>() * 1000 + 350;
        EXPECT_NEAR(d.ms(), end_ms, 80);
        for (const auto& key : keys) {
            const double t = key["time"].get<double>() * 1000;
            // Drops the leading letter: f5 becomes 5, which selects music_u5 as the reference
            // pitch.
            const int n = std::stoi(key["name"].get<std::string>().substr(1));
            const double expected = pitch(decode("music_u" + std::to_string(n)), 80, 300);
            EXPECT_NEAR(pitch(d, t + 60, t + 300) / expected, 1.0, 0.02) << "the note at " << t << " ms";
            // Pitch says nothing about level, so a barely audible note would pass the check above;
            // this one asks for real sound.
            EXPECT_GT(loudness(d, t + 60, t + 300), 0.05);
        }
    }
}

}  // namespace
}  // namespace zef
