/*
 * Keeps attachments in a vector indexed by slot, growing it on demand, with a map by key inside
 * each element.
 */
#include "engine/skeleton/skin.h"

namespace engine {

Attachment* Skin::add(int slotIndex, std::unique_ptr<Attachment> attachment) {
    if (slotIndex < 0 || !attachment) return nullptr;
    auto index = static_cast<size_t>(slotIndex);
    if (index >= slots_.size()) slots_.resize(index + 1);
    auto& entry = slots_[index][attachment->key()];
    // Overwriting destroys any attachment held under the same key, so pointers to it dangle.
    entry = std::move(attachment);
    return entry.get();
}

Attachment* Skin::find(int slotIndex, std::string_view key) const {
    if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= slots_.size()) return nullptr;
    const auto& attachments = slots_[static_cast<size_t>(slotIndex)];
    auto it = attachments.find(key);
    return it == attachments.end() ? nullptr : it->second.get();
}

}  // namespace engine
