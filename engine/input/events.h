#pragma once
// Touch, tap and key events. The mouse is the finger: one touch at a time.
#include <string>

namespace engine {

class DisplayObject;

enum class TouchPhase { Began, Moved, Ended, Cancelled };
const char* touchPhaseName(TouchPhase phase);

struct TouchEvent {
    TouchPhase phase = TouchPhase::Began;
    double x = 0.0, y = 0.0;            // content units
    double xStart = 0.0, yStart = 0.0;  // where the touch began
    double time = 0.0;                  // ms since launch
    int id = 1;
    DisplayObject* target = nullptr;    // the object whose listener is being called
};

struct TapEvent {
    double x = 0.0, y = 0.0;
    int numTaps = 1;
    DisplayObject* target = nullptr;
};

enum class KeyPhase { Down, Up };

struct KeyEvent {
    KeyPhase phase = KeyPhase::Down;
    std::string keyName;  // "back" for Escape and Backspace
};

}  // namespace engine
