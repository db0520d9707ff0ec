/*
 * Works out the language once, at construction, by cutting the environment's locale name down to
 * its language code, and reads the system clock afresh at each call.
 */
#include "engine/data/system_info.h"

#include <chrono>
#include <cstdlib>

namespace engine {

std::string language_of_locale(std::string_view locale) {
    // "C.UTF-8" is cut to "C" and so also gives "en".
    const std::string_view code = locale.substr(0, locale.find_first_of("_.@-"));
    if (code.empty() || code == "C" || code == "POSIX") {
        return "en";
    }
    return std::string(code);
}

namespace {

std::string_view locale_from_environment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty text counts as unset, so the next one is tried.
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

}  // namespace

SystemInfo::SystemInfo() : language_(language_of_locale(locale_from_environment())) {}

std::int64_t SystemInfo::clock_seconds() const {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

}  // namespace engine
