#pragma once
// What the game asks of the system it runs on: the device language, the platform, the store the
// build targets, the run environment, the advertising identifier, the clock and the random
// generator. The values are read from the desktop at construction; tests may set them.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/random.h"

namespace engine {

// The language code of a POSIX locale name: "de_DE.UTF-8" -> "de", "pt_BR" -> "pt"; "C", "POSIX"
// and an empty name give "en".
std::string language_of_locale(std::string_view locale);

class SystemInfo {
public:
    // The language from LC_ALL, LC_MESSAGES or LANG, the first that is set, as POSIX orders them.
    SystemInfo();

    // The code as the device reports it; it may be in capital letters.
    const std::string& language() const { return language_; }
    void set_language(std::string code) { language_ = std::move(code); }

    // "Linux" on this desktop.
    const std::string& platform_name() const { return platform_name_; }
    void set_platform_name(std::string name) { platform_name_ = std::move(name); }

    // The app store the build targets: "none" on the desktop.
    const std::string& target_store() const { return target_store_; }
    void set_target_store(std::string name) { target_store_ = std::move(name); }

    // "device" or "simulator".
    const std::string& environment() const { return environment_; }
    void set_environment(std::string name) { environment_ = std::move(name); }

    // The desktop has none, so it is the all-zero identifier.
    const std::string& advertising_id() const { return advertising_id_; }

    // Seconds since the epoch.
    std::int64_t clock_seconds() const;

    Random& random() { return random_; }

private:
    std::string language_;
    std::string platform_name_ = "Linux";
    std::string target_store_ = "none";
    std::string environment_ = "device";
    std::string advertising_id_ = "00000000-0000-0000-0000-000000000000";
    Random random_;
};

}  // namespace engine
