// music01: the songs. The lead sings a phrase at the melody's own tempo on the frame clock; the
// player's flute notes go into one buffer for the whole visit, read as a window as long as the
// current phrase; a phrase is played back when the window holds its notes.
#include <functional>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/skeleton/animation.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton_data.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "frame/star_in_bag_helper.h"
#include "levels/music/music01.h"

namespace zef {

namespace {

constexpr const char* kSoundFolder = "res/sounds/";
constexpr const char* kMelodies = "res/music/melodies.json";
constexpr int kNoteAnimations = 5;
constexpr int kFlutes = 8;
constexpr double kNoteSpeed = 2.0;  // half speed

// The colour frame of a sung note by its event name.
std::string note_colour(const std::string& event_name) {
    // Built once, on the first call, and only read afterwards. The keys are the event names the
    // melodies carry, the same strings that singPhrase stores in the phrase's notes.
    static const std::map<std::string, std::string> colours = {
        {"f1", "n_red"},  {"f2", "n_orange"},   {"f3", "n_yellow"}, {"f4", "n_green"},
        {"f5", "n_blue"}, {"f6", "n_darkblue"}, {"f7", "n_violet"}, {"f8", "n_pink"}};
    auto it = colours.find(event_name);
    // An event outside f1 to f8 gets an empty frame name rather than an error, and show_note
    // passes that on to the sheet lookup.
    return it == colours.end() ? std::string() : it->second;
}

}  // namespace

// Every key here must also have a row in phrase_table, because startPhrase sings nothing for a key
// it can't find there. The reverse isn't required: the table also holds 04_senni, 06_vorota and
// 07_berezka, which this list leaves out.
const std::vector<std::string>& music01::play_list() {
    static const std::vector<std::string> songs = {"01_yolochka", "02_babusya", "03_vlesu",   "05_kalinka", "08_chizhik",
                                                   "09_old_mac",  "10_spider",  "11_jingle_b", "12_happy",   "13_frere",
                                                   "14_marry",    "15_twinkle", "16_london",  "17_solecito"};
    return songs;
}

// The number of notes in each phrase, in singing order. The sums matter as well as the parts: for
// 01_yolochka {3, 3, 5} the third phrase begins at event 3 + 3 = 6 of the melody, so a wrong
// length shifts all the phrases after it.
const std::map<std::string, std::vector<int>>& music01::phrase_table() {
    static const std::map<std::string, std::vector<int>> table = {
        {"01_yolochka", {3, 3, 5}},   {"02_babusya", {3, 3, 3, 3}}, {"03_vlesu", {3, 2, 3}},
        {"04_senni", {4, 4}},         {"05_kalinka", {2, 3, 3, 3}}, {"06_vorota", {4, 3}},
        {"07_berezka", {5, 4}},       {"08_chizhik", {4, 3}},       {"09_old_mac", {4, 3, 5}},
        {"10_spider", {3, 3, 4, 3}},  {"11_jingle_b", {3, 3, 2, 3}}, {"12_happy", {4, 2, 4, 2}},
        {"13_frere", {4, 4, 3, 3}},   {"14_marry", {4, 3, 3, 3}},   {"15_twinkle", {4, 3, 4, 3}},
        {"16_london", {4, 3, 3, 3}},  {"17_solecito", {2, 3, 3, 3}}};
    return table;
}

void music01::load_song_data() {
    GB& g = gb();
    sound_paths sounds;
    for (int i = 1; i <= kFlutes; ++i) {
        // Flute i plays "u<i>"; the lead's note "f<i>" is the other voice of the same pitch.
        sounds["u" + std::to_string(i)] = std::string(kSoundFolder) + "music_f" + std::to_string(i);
        // The letters cross over between key and file: key "f3" plays the file music_u3, and key
        // "u3" plays music_f3.
        sounds["f" + std::to_string(i)] = std::string(kSoundFolder) + "music_u" + std::to_string(i);
    }
    g.sfx->loadSounds(sounds);
    melodies_ = g.ih->getAnimationData(kMelodies);
    // Missing melodies are only logged. findSong then returns null for every key, and singPhrase
    // gives up before it adds a frame listener.
    if (!melodies_.skeleton_json) engine::log_line("music01: no melodies in " + std::string(kMelodies));
    note_data_.clear();
    // The position in note_data_ is the note's place within its phrase less one, which is how
    // show_note picks the animation.
    for (int k = 1; k <= kNoteAnimations; ++k)
        note_data_.push_back(g.ih->getAnimationData("res/music/note_" + std::to_string(k) + ".json"));
    phrase_.reset();
    buffer_ = {};
    awaiting_ = busy_ = dancing_ = parade_ = ending_ = false;
    // Zero means that no song has been taken yet. startPhrase raises the index before reading, so
    // the first song is number 1.
    song_index_ = 0;
    last_flute_ = 0;
}

// One key names both the animation in the melodies and the recording's sound file. Returns null
// when the melodies or the song are absent, so callers must check before reading events.
const engine::Animation* music01::findSong(const std::string& key) {
    if (!melodies_.skeleton_json) return nullptr;
    const engine::Animation* song = melodies_.skeleton_json->findAnimation(key);
    if (!song) return nullptr;
    // The recording is loaded when its song is first asked for, and not again once snd has the
    // key.
    if (!gb().sfx->snd.count(key)) gb().sfx->loadSounds({{key, kSoundFolder + key}});
    return song;
}

// Prepares the phrase at a position counted from 1 and, unless silent, starts singing it. A null
// state means "take the next song"; a given state is refilled in place, so its other holders see
// the change. The caller must keep the returned state, since it may belong to a new song.
std::shared_ptr<phrase_state> music01::startPhrase(int position, std::shared_ptr<phrase_state> state, bool silent) {
    if (!state) state = std::make_shared<phrase_state>();
    std::string song = state->selected_song;
    if (song.empty()) {
        // The index goes up even after the last song. The size check then leaves the name empty,
        // and the branch below logs it and returns without singing.
        ++song_index_;
        if (song_index_ <= static_cast<int>(songs_.size())) song = songs_[static_cast<size_t>(song_index_ - 1)];
    }
    const auto table = phrase_table().find(song);
    if (song.empty() || table == phrase_table().end()) {
        engine::log_line("music01: no song left to sing");
        return state;
    }
    const std::vector<int>& lengths = table->second;
    int offset = 0;
    // Adds up the phrases before this one. For 12_happy {4, 2, 4, 2} position 3 gives 4 + 2 = 6,
    // and position 5, past the end, gives the full 12.
    for (int p = 1; p < position && p <= static_cast<int>(lengths.size()); ++p) offset += lengths[static_cast<size_t>(p - 1)];
    std::optional<int> length;
    // The length stays unset when the position is past the last phrase, and that is the sign for
    // the whole-song branch further down.
    if (position >= 1 && position <= static_cast<int>(lengths.size())) length = lengths[static_cast<size_t>(position - 1)];
    // Called for its side effect: it makes sure the recording is loaded before play_whole_song
    // needs it.
    findSong(song);
    state->selected_song = song;
    // singPhrase appends to this list as it sings. Left uncleared, a repeated phrase would be
    // compared by its old notes.
    state->notes.clear();
    state->position = position;
    state->offset = offset;
    state->tact_length = length;

    if (!length) {
        // Past the last phrase: the whole song while the choir dances, then the next song.
        auto next = startPhrase(1, nullptr, true);
        play_lead("l_dance");
        dancing_ = true;
        // Only idle snails are set dancing, and only dancing ones are put back afterwards, so a
        // snail in some other animation is left alone.
        for (auto& snail : layout_.right_ulites)
            if (snail->name == "r_idle") play_snail(*snail, "r_dance");
        play_whole_song(song, [this, next] {
            dancing_ = false;
            play_lead("l_idle");
            for (auto& snail : layout_.right_ulites)
                if (snail->name == "r_dance") play_snail(*snail, "r_idle");
            timer_add(kPauseMs, [this, next] {
                // With no song left the length is unset and the lead stays silent.
                if (next->tact_length) singPhrase(*next->tact_length, next);
            });
        });
        return next;
    }
    if (!silent) singPhrase(*length, state);
    return state;
}

// Calls after when the recording ends, or from a timer when there is nothing to play, so the level
// moves on either way. The timer keeps the callback from running inside the caller, which in
// startPhrase has yet to return its state.
void music01::play_whole_song(const std::string& song, std::function<void()> after) {
    GB& g = gb();
    auto it = g.sfx->snd.find(song);
    if (it == g.sfx->snd.end() || !it->second) {
        engine::log_line("music01: the recording " + song + " cannot play");
        timer_add(0, std::move(after));
        return;
    }
    song_queue_ = g.sfx->newQueue({queue_item(song, std::nullopt, [this, after](const engine::AudioNotice&) {
        song_queue_.reset();
        after();
    })});
}

void music01::singPhrase(int notes, const std::shared_ptr<phrase_state>& state) {
    const engine::Animation* song = findSong(state->selected_song);
    if (!song) {
        engine::log_line("music01: the melodies lack " + state->selected_song);
        return;
    }
    // Blocks onLeadTap, so that a tap can't start a second listener writing into the same notes.
    busy_ = true;
    // Each phrase takes its own turn number. The timer that clears busy_ compares it, so a timer
    // left from an earlier phrase can't unblock the lead during a later one.
    const int turn = ++busy_turn_;
    const auto& keys = song->events();
    if (state->offset < 0 || state->offset >= static_cast<int>(keys.size())) {
        engine::log_line("music01: the melody " + state->selected_song + " is shorter than its phrases");
        return;
    }
    // Kept on the heap and shared, because the listener must carry its progress from frame to
    // frame and needs its own id to remove itself.
    struct step_state {
        int id = 0;
        double window_start = 0.0;
        std::optional<double> previous;
        int sung = 0;
    };
    auto step = std::make_shared<step_state>();
    // The clock starts at the phrase's first note instead of at zero, so a later phrase begins
    // without waiting through the earlier ones.
    step->window_start = keys[static_cast<size_t>(state->offset)].time;
    step->id = enterframe_add([this, step, state, notes, turn, song](const engine::FrameEvent& frame) {
        const double t = frame.time / 1000.0;
        // The first frame only sets the reference time; there is no elapsed time to sweep yet.
        if (!step->previous) {
            step->previous = t;
            return;
        }
        const double elapsed = t - *step->previous;
        const double from = step->window_start, to = from + elapsed;
        for (const engine::Event& key : song->events()) {
            // The window includes its start and excludes its end. With from 1.000 and to 1.016, a
            // note at 1.016 waits for the next frame, whose window starts there, so no note is
            // sung twice or skipped.
            if (key.time < from || key.time >= to) continue;
            ++step->sung;
            state->notes.push_back(key.name());
            gb().sfx->newQueue({queue_item(key.name())});
            show_note(key.name(), step->sung);
            if (step->sung >= notes) {
                enterframe_remove(step->id);
                timer_add(kPauseMs, [this, turn] {
                    if (busy_turn_ == turn) busy_ = false;
                });
                // A slow frame may also cover notes of the following phrase. Leaving the loop at
                // the count keeps them out of this one.
                break;
            }
        }
        if (step->sung >= notes) {
            play_lead("l_idle");
            // From here playFlute records notes in the buffer and compares them with the phrase.
            awaiting_ = true;
            for (auto& flute : layout_.flutes) flute->isVisible = false;
        }
        step->window_start = to;
        step->previous = t;
    });
    play_lead("l_song");
}

void music01::show_note(const std::string& event_name, int k) {
    if (note_data_.empty()) return;
    // The k-th note uses the k-th animation: 3 takes index 2. A k outside the loaded range, such
    // as 6 with five loaded, falls back to the first.
    const size_t which = k >= 1 && k <= static_cast<int>(note_data_.size()) ? static_cast<size_t>(k - 1) : 0;
    const animation_data& data = note_data_[which];
    if (!data.skeleton_json) return;
    const std::string frame = note_colour(event_name);
    auto params = std::make_shared<animation_params>();
    params->group = notes_group_.get();
    params->sheet_list = sheets_;
    params->x = kNoteX;
    params->y = kNoteY;
    params->animation = "note";
    params->speed = kNoteSpeed;
    const sheet_list sheets = sheets_;
    // Whatever attachment the export asks for, the colour frame is drawn, so one animation serves
    // all the pitches.
    params->create_image_callback = [frame, sheets](const engine::Attachment&,
                                                    const engine::Slot&) -> engine::DisplayObjectPtr {
        return gb().ih->findInSheets(frame, sheets);
    };
    const animation_handle handle = gb().ih->setAnimationFromData(data, params);
    // Gone once it has played: taken out after this frame's update.
    const int updater = handle.update_animations;
    std::weak_ptr<engine::Group> drawn = handle.skeleton ? handle.skeleton->group : nullptr;
    // Set after the animation is made because it needs the updater's id and the drawn group. The
    // group is held weakly, so a pending callback doesn't keep it alive.
    params->onComplete = [updater, drawn] {
        timer_add(0, [updater, drawn] {
            enterframe_remove(updater);
            if (auto group = drawn.lock()) group->removeSelf();
        });
    };
}

// The first length slots form the window, and 0 marks an empty slot. With length 3, pushing 4 onto
// 1,0,0 gives 1,4,0, and pushing 5 onto 1,2,3 gives 2,3,5.
void phrase_buffer::push(int flute, int length) {
    if (length <= 0) return;
    // The buffer grows but doesn't shrink. Notes played for a shorter phrase stay and can count
    // towards a longer one: 1,2,3 becomes 1,2,3,0 and still has room for a fourth note.
    if (static_cast<int>(slots.size()) < length) slots.resize(static_cast<size_t>(length), 0);
    auto slot = [this](int k) -> int& { return slots[static_cast<size_t>(k - 1)]; };
    if (slot(length) == 0) {
        for (int k = 1; k <= length; ++k) {
            if (slot(k) == 0) {
                slot(k) = flute;
                return;
            }
        }
    }
    for (int k = 1; k < length; ++k) slot(k) = slot(k + 1);
    slot(length) = flute;
}

bool phrase_buffer::matches(const std::vector<std::string>& notes, int length) const {
    // The check on the notes also matters during a repeat: awaiting_ may still be set while the
    // lead sings, and the phrase can't match until all of its notes are listed.
    if (length <= 0 || static_cast<int>(notes.size()) < length || static_cast<int>(slots.size()) < length) return false;
    for (int k = 1; k <= length; ++k) {
        const int m = slots[static_cast<size_t>(k - 1)];
        if (m == 0 || "f" + std::to_string(m) != notes[static_cast<size_t>(k - 1)]) return false;
    }
    return true;
}

void music01::playFlute(int i) {
    const auto& p = phrase_;
    // Without a phrase the length is 0, which push ignores and matches rejects.
    const int length = p && p->tact_length ? *p->tact_length : 0;
    // The note must be in the buffer before the comparison, or the last note of a correct answer
    // would be missed. Outside the waiting time a flute still sounds but isn't recorded.
    if (awaiting_) buffer_.push(i, length);
    gb().sfx->newQueue({queue_item("u" + std::to_string(i))});
    if (!awaiting_ || !buffer_.matches(p->notes, length)) return;
    // Played back.
    awaiting_ = false;
    if (stars_) stars_->collectStar(1);
    joinSnail();
    busy_ = true;
    // Outdates the timer of the phrase just sung, which would otherwise clear busy_ during the
    // pause before the next one.
    ++busy_turn_;
    if (!layout_.ulites.empty()) {
        play_lead("l_idle");
        // The position may go one past the last phrase; startPhrase then plays the whole song and
        // returns the next song's state, which replaces phrase_.
        timer_add(kPauseMs, [this] { phrase_ = startPhrase(phrase_->position + 1, phrase_); });
    } else {
        ending_ = true;
        gb().onKeyBack = [] {};  // no way out until the panel
        play_lead("l_dance");
        play_whole_song(p->selected_song, [this] { endLevel(); });
    }
}

void music01::onLeadTap() {
    // Refused while the lead is busy, once the ending has begun, and before a first phrase exists.
    if (busy_ || ending_ || !phrase_ || phrase_->position < 1) return;
    // The same position and state are used again, so the lead repeats the phrase and lists its
    // notes afresh.
    phrase_ = startPhrase(phrase_->position, phrase_);
}

}  // namespace zef
