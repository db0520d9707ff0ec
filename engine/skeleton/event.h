#pragma once
// Events: named markers that animations send at given times, with default values that each key
// may override.
#include <string>

namespace engine {

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

class Event {
    const EventData* data_;

public:
    Event(const EventData& data, float time) : data_(&data), time(time), intValue(data.intValue),
        floatValue(data.floatValue), stringValue(data.stringValue) {}

    const EventData& data() const { return *data_; }
    const std::string& name() const { return data_->name; }

    float time;  // seconds into the animation
    int intValue;
    float floatValue;
    std::string stringValue;
};

}  // namespace engine
