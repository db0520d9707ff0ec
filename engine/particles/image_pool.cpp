/*
 * Keeps idle images as a stack: take() reuses the one given back last, and give() detaches an
 * image before storing it.
 */
#include "engine/particles/image_pool.h"

namespace engine {

std::shared_ptr<Image> ImagePool::take() {
    if (idle_.empty()) return std::make_shared<Image>(path_, width_, height_);
    std::shared_ptr<Image> image = std::move(idle_.back());
    idle_.pop_back();
    return image;
}

void ImagePool::give(std::shared_ptr<Image> image) {
    if (!image) return;
    image->removeSelf();
    idle_.push_back(std::move(image));
}

}  // namespace engine
