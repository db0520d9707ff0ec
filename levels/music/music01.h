#pragma once
// music01: the snail choir. The lead snail sings short phrases of a song; the player plays each one
// back on the flutes. Every phrase played back wins a star and brings one more snail crawling into
// the choir; after a song's last phrase the whole song plays while the choir dances. When the last
// snail has joined, the song plays once more, the choir parades off to the right and the level ends.
//
// The scene (layout, snails, flutes, drift, parade, the ways out) is music01.cpp; the songs and
// the phrase logic are music01_songs.cpp.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"
#include "engine/display/image.h"
#include "engine/input/events.h"
#include "engine/scene/scene.h"
#include "frame/imghelper.h"

namespace zef {

class star_in_bag;
class sound_queue;

// One snail of the choir, waiting or joined.
struct choir_snail {
    engine::GroupPtr group;
    animation_handle animation;
    std::string name;  // the animation it plays
    double move_to_x = 0.0;
};

// A layer of the level's layout.
struct music_layer {
    engine::GroupPtr group;
    std::string ltype;
    bool loop = false;
    std::optional<double> lspeed;
    double min_x = 0.0, max_x = 0.0;
};

struct music_layout {
    std::map<std::string, music_layer> layers;
    std::vector<std::string> z_order;
    std::vector<std::shared_ptr<engine::Image>> flutes;  // flute i is flutes[i - 1]
    std::vector<std::shared_ptr<choir_snail>> ulites;    // waiting, the last one joins next
    std::vector<std::shared_ptr<choir_snail>> right_ulites;
    std::shared_ptr<choir_snail> lead;
};

// One phrase of a song.
struct phrase_state {
    std::string selected_song;
    std::vector<std::string> notes;  // the event names sung so far
    int position = 0;                // from 1
    int offset = 0;                  // the key index of the phrase's first note
    std::optional<int> tact_length;  // absent past the song's last phrase
};

// The flute notes played while a phrase was awaited, one list for the whole visit, read as a
// window of the current phrase's length L: a note fills the first empty slot of 1 to L, or, once
// slot L is taken, slots 2 to L move one place down and the note goes into slot L. It is never
// emptied, and slots beyond L keep what a longer phrase left there.
struct phrase_buffer {
    std::vector<int> slots;  // slot k is slots[k - 1]; 0: empty

    void push(int flute, int length);
    // True when slots 1 to L hold the flutes whose notes "f<m>" are the phrase's notes.
    bool matches(const std::vector<std::string>& notes, int length) const;
};

class music01 : public engine::Scene {
public:
    // The pictures the level is drawn from, named ahead of its making so that they decode during
    // the fade to it.
    static std::vector<std::string> pictures();
    static constexpr double kFirstPhraseMs = 2000.0;
    static constexpr double kPauseMs = 1000.0;
    static constexpr double kNoteX = 790.0, kNoteY = 410.0;
    static constexpr double kCrawlStep = 2.0;
    static constexpr double kPastX = 350.0;

    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    // The layout of the level in `target`, read by this level's own rules.
    music_layout createLevel(engine::Group& target, const sheet_list& sheets, const nlohmann::json& layers,
                             const nlohmann::json& options);

    // The next waiting snail crawls to its place in the choir (on every phrase played back).
    void joinSnail();

    // The songs in playing order and the notes of each phrase.
    static const std::vector<std::string>& play_list();
    static const std::map<std::string, std::vector<int>>& phrase_table();

private:
    // The scene.
    void onFluteTouch(const engine::TouchEvent& event);
    void startParade();
    void scrollMoveLayers();
    void endLevel();
    void onBack();
    void play_snail(choir_snail& snail, const std::string& name);
    void play_lead(const std::string& name);

    // The songs.
    const engine::Animation* findSong(const std::string& key);
    std::shared_ptr<phrase_state> startPhrase(int position, std::shared_ptr<phrase_state> state, bool silent = false);
    void singPhrase(int notes, const std::shared_ptr<phrase_state>& state);
    void show_note(const std::string& event_name, int k);
    void playFlute(int i);
    void onLeadTap();
    void play_whole_song(const std::string& song, std::function<void()> after);
    void load_song_data();

    engine::GroupPtr level_group_, layout_group_, notes_group_, hud_;
    music_layout layout_;
    sheet_list sheets_;
    animation_data snail_data_;
    std::vector<std::string> songs_;
    animation_data melodies_;
    std::vector<animation_data> note_data_;
    std::shared_ptr<star_in_bag> stars_;
    std::shared_ptr<sound_queue> song_queue_;
    int lead_tap_ = 0;
    engine::DisplayObject* lead_layer_ = nullptr;

    bool dancing_ = false;
    bool parade_ = false;
    int last_flute_ = 0;
    bool ending_ = false;  // the last snail's phrase was played back

    int song_index_ = 0;
    std::shared_ptr<phrase_state> phrase_;
    phrase_buffer buffer_;
    bool awaiting_ = false;
    bool busy_ = false;
    int busy_turn_ = 0;  // goes up with every singing and every match
};

}  // namespace zef
