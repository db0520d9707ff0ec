/*
 * Gives a test two helpers tied to its lifetime: one owns a folder of sound files, the other takes
 * over the engine's log sink. Tones are synthesised and encoded on request, so the tests decode
 * real data of a known length. Both undo their work in the destructor, which is why neither can be
 * copied.
 */
#pragma once
// Real MP3 files for the audio tests, made in a temporary folder that goes with the fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/core/log.h"
#include "tools/placeholder_sounds/mp3_writer.h"
#include "tools/placeholder_sounds/synth.h"

class AudioFiles {
public:
    AudioFiles() {
        // The process id keeps parallel test runs apart, and the counter separates several
        // fixtures within one process.
        folder_ = std::filesystem::temp_directory_path() /
                  ("zef_audio_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        std::filesystem::create_directories(folder_);
    }
    ~AudioFiles() {
        std::error_code error;
        // The error code form does not throw when removal fails, which matters in a destructor.
        std::filesystem::remove_all(folder_, error);
    }
    AudioFiles(const AudioFiles&) = delete;
    AudioFiles& operator=(const AudioFiles&) = delete;

    // An MP3 of a tone `length_ms` long.
    std::string tone(int length_ms, double frequency = 440.0) {
        auto bytes = placeholder::encode_mp3(placeholder::tone(frequency, length_ms), placeholder::kSampleRate);
        // The running number gives two tones of the same length separate files, so the second does
        // not overwrite the first.
        auto path = folder_ / ("tone_" + std::to_string(length_ms) + "_" + std::to_string(files_++) + ".mp3");
        EXPECT_TRUE(placeholder::write_file(path, bytes));
        return path.string();
    }

    std::string text_file(std::string_view name, std::string_view text) {
        auto path = folder_ / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Only forms the path and creates nothing.
    std::string missing(std::string_view name) const { return (folder_ / name).string(); }

private:
    static int& counter() {
        static int value = 0;
        return value;
    }
    std::filesystem::path folder_;
    int files_ = 0;
};

// Collects log lines while it lives.
class LogCapture {
public:
    // The sink holds `this` and may write at once, so `lines` has to be declared before
    // `previous_` to be constructed by then.
    LogCapture() : previous_(engine::set_log_sink([this](std::string_view line) { lines.emplace_back(line); })) {}
    // Putting the earlier sink back lets captures nest, provided they end in reverse order.
    ~LogCapture() { engine::set_log_sink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(std::string_view text) const {
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::vector<std::string> lines;

private:
    engine::LogSink previous_;
};
