/*
 * Opens SDL's audio and the mixer, and decodes files into the format the mixer settled on. The
 * constructor doesn't throw: it stops at the first step that fails and keeps the reason in error_,
 * which both loading methods then report. The frame size and frequency it reads back are what
 * length_ms later uses to turn bytes into time.
 */
#include "engine/audio/mixer_device.h"

#include <SDL.h>

#include <cmath>
#include <filesystem>

namespace engine {

namespace {
constexpr int kFrequency = 44100;
constexpr int kOutputChannels = 2;
constexpr int kBufferFrames = 1024;

// Starts SDL's audio, on the dummy driver when asked, without changing the driver for anyone
// who starts it later.
bool start_subsystem(MixerDevice::Driver driver, std::string& error) {
    // The dummy driver wins over an SDL_AUDIODRIVER of the environment too; the hint is reset
    // afterwards, so whoever starts the audio later gets the driver the environment names.
    const bool pick_dummy = driver == MixerDevice::Driver::dummy && SDL_WasInit(SDL_INIT_AUDIO) == 0;
    if (pick_dummy) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    const bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!ok) error = SDL_GetError();
    if (pick_dummy) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return ok;
}

std::string missing_or(const std::string& path, const char* sdl_error) {
    std::error_code code;
    // The error_code overload reports failure by returning false instead of throwing, so a path
    // that can't be examined also counts as missing, as does a folder.
    if (!std::filesystem::is_regular_file(path, code)) return "no such file";
    return sdl_error;
}
}  // namespace

MixerDevice::MixerDevice(Driver driver, int channels) {
    subsystem_ = start_subsystem(driver, error_);
    if (!subsystem_) return;
    if (Mix_OpenAudio(kFrequency, AUDIO_S16SYS, kOutputChannels, kBufferFrames) != 0) {
        error_ = Mix_GetError();
        return;
    }
    open_ = true;
    Mix_AllocateChannels(channels);
    int frequency = 0;
    Uint16 format = 0;
    int output_channels = 0;
    // The device may run with another format than the one asked for, so the real values are read
    // back. For 16-bit stereo a frame takes 16 / 8 * 2 = 4 bytes.
    Mix_QuerySpec(&frequency, &format, &output_channels);
    frequency_ = frequency;
    bytes_per_frame_ = static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8) * output_channels;
}

MixerDevice::~MixerDevice() {
    // Undone in the reverse order of the constructor, and only as far as it got.
    if (open_) Mix_CloseAudio();
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

ChunkPtr MixerDevice::load_chunk(const std::string& path, std::string& error) const {
    if (!open_) {
        error = "the sound device is not open (" + error_ + ")";
        return nullptr;
    }
    ChunkPtr chunk(Mix_LoadWAV(path.c_str()));
    if (!chunk) {
        error = missing_or(path, Mix_GetError());
        return nullptr;
    }
    if (chunk->alen == 0) {
        error = "it holds no sound";
        return nullptr;
    }
    return chunk;
}

std::optional<int64_t> MixerDevice::stream_length_ms(const std::string& path, std::string& error) const {
    if (!open_) {
        error = "the sound device is not open (" + error_ + ")";
        return std::nullopt;
    }
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (!music) {
        error = missing_or(path, Mix_GetError());
        return std::nullopt;
    }
    double seconds = Mix_MusicDuration(music);
    Mix_FreeMusic(music);
    // SDL2_mixer gives a negative duration when it can't tell one, so that case ends in the error
    // below, as does a length that rounds to zero.
    auto length = static_cast<int64_t>(std::llround(seconds * 1000.0));
    if (length <= 0) {
        error = "it holds no sound";
        return std::nullopt;
    }
    return length;
}

int64_t MixerDevice::length_ms(const Mix_Chunk& chunk) const {
    if (frequency_ <= 0 || bytes_per_frame_ <= 0) return 0;
    int64_t frames = chunk.alen / static_cast<uint32_t>(bytes_per_frame_);
    // Adding half the divisor rounds to the nearest millisecond: 10000 bytes at 4 a frame are 2500
    // frames, which at 44100 Hz is 56.69 ms and gives 57.
    return (frames * 1000 + frequency_ / 2) / frequency_;
}

}  // namespace engine
