#pragma once
// A named set of attachments, held per slot under their keys. A skeleton looks an attachment up
// in its skin first and then in the data's default skin.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/skeleton/attachment.h"

namespace engine {

class Skin {
public:
    explicit Skin(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // Adds or replaces the attachment of the slot under its key; returns it.
    Attachment* add(int slotIndex, std::unique_ptr<Attachment> attachment);

    Attachment* find(int slotIndex, std::string_view key) const;

private:
    using SlotAttachments = std::map<std::string, std::unique_ptr<Attachment>, std::less<>>;
    std::string name_;
    std::vector<SlotAttachments> slots_;
};

}  // namespace engine
