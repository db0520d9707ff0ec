#pragma once
// A menu screen's test: the game booted on the desktop (which has a back key) with an audio that
// records what it plays, waiting on the map that records its entries.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/headless_audio.h"
#include "tests/frame/game_fixture.h"

namespace zef::testing {

class MenuTest : public GameTest {
protected:
    // Boots with `b` and waits until the map has faded in.
    void boot_on_map(BootOptions b) {
        b.platform = "Linux";
        auto sound = std::make_shared<engine::HeadlessAudio>();
        audio = sound.get();
        b.audio = std::move(sound);
        boot(b);
        add_probe_scenes();
        runtime->wait(kFade + 100);
    }
    void boot_on_map() { boot_on_map(options()); }

    engine::Group& view() { return *runtime->scenes().currentView(); }
    // Taps the centre of the object and lets a frame run.
    void tap_object(const engine::DisplayObject& o) {
        const engine::Bounds b = o.contentBounds();
        runtime->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
        runtime->frames(1);
    }

    // The effects played from the `from`th play on, by file stem.
    std::vector<std::string> effects(size_t from = 0) const {
        std::vector<std::string> out;
        const auto& plays = audio->plays();
        for (size_t i = from; i < plays.size(); ++i)
            if (plays[i].kind == engine::SoundKind::effect)
                out.push_back(std::filesystem::path(plays[i].path).stem().string());
        return out;
    }

    engine::HeadlessAudio* audio = nullptr;
};

}  // namespace zef::testing
