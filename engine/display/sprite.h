#pragma once
// Sprites: a sheet picture that plays a sequence of its frames by the engine's clock. The display
// keeps every sprite it made (weakly) and moves each one that plays to the frame of the moment once
// a tick, after the transitions.
#include <memory>
#include <string>

#include "engine/display/image.h"

namespace engine {

// A run of frames of one sheet: `count` frames from position `start` (counted from 1), `time` ms
// for the whole run, repeated `loopCount` times (0: for ever).
struct SpriteSequence {
    std::string name;
    int start = 1;
    int count = 1;
    double time = 1000.0;
    int loopCount = 0;
};

class Sprite : public Image {
public:
    Sprite(ImageSheetPtr sheet, SpriteSequence sequence);

    const SpriteSequence& sequence() const { return sequence_; }
    // The frame shown, counted from 1 within the sequence.
    int frame() const { return framePosition() - sequence_.start + 1; }
    // Shows frame k of the sequence (1-based, wrapped into the run); a playing sprite goes on from it.
    void setFrame(int k, double now);
    void play(double now);
    void pause();
    bool isPlaying() const { return playing_; }

    // Moves to the frame of the moment; the display calls it once a tick.
    void advance(double now);

private:
    SpriteSequence sequence_;
    bool playing_ = false;
    int from_ = 1;            // the frame shown when the clock was last set
    double started_ = 0.0;    // when from_ was shown
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace engine
