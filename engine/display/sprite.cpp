#include "engine/display/sprite.h"

#include <algorithm>
#include <cmath>

namespace engine {

Sprite::Sprite(ImageSheetPtr sheet, SpriteSequence sequence)
    : Image(std::move(sheet), sequence.start), sequence_(std::move(sequence)) {
    sequence_.count = std::max(1, sequence_.count);
}

void Sprite::setFrame(int k, double now) {
    const int n = sequence_.count;
    from_ = ((k - 1) % n + n) % n + 1;
    started_ = now;
    setFramePosition(sequence_.start + from_ - 1);
}

void Sprite::play(double now) {
    if (playing_) return;
    playing_ = true;
    from_ = frame();
    started_ = now;
}

void Sprite::pause() { playing_ = false; }

void Sprite::advance(double now) {
    if (!playing_ || sequence_.time <= 0.0) return;
    const double per_frame = sequence_.time / sequence_.count;
    const long long steps = static_cast<long long>(std::floor((now - started_) / per_frame + 1e-9));
    long long index = (from_ - 1) + std::max(0LL, steps);
    if (sequence_.loopCount > 0 && index >= static_cast<long long>(sequence_.count) * sequence_.loopCount) {
        playing_ = false;
        index = sequence_.count - 1;
    }
    setFramePosition(sequence_.start + static_cast<int>(index % sequence_.count));
}

}  // namespace engine
