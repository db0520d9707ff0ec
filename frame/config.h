#pragma once
// Build settings, read before the game starts.
#include <cstdlib>
#include <string>

namespace zef::config {

// The content area as the build writes it (portrait); the game plays it in landscape, 1136 by 768.
constexpr int content_width = 768;
constexpr int content_height = 1136;
constexpr const char* scale_mode = "zoomEven";
constexpr int fps = 30;
// Pictures come from their "@2x" twins from this device scale up.
constexpr double image_suffix_scale = 1.6;
constexpr const char* image_suffix = "@2x";
constexpr bool runtime_error_dialogs = false;
constexpr const char* version = "1.6";

// The maker's server and the reporter's credential. The build supplies them through the
// environment; the built-in values hold no server and no password, so a build without them sends
// nothing anywhere. The password is never written to the log.
constexpr const char* maker_server_default = "";
constexpr const char* reporter_account_default = "com.ulb.brambolin";

namespace detail {
inline std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}
}  // namespace detail

// The base address of the maker's server, such as "https://games.example.com": ZEF_MAKER_SERVER.
inline std::string maker_server() { return detail::env_or("ZEF_MAKER_SERVER", maker_server_default); }
// The reporter's account name: ZEF_REPORTER_ACCOUNT.
inline std::string reporter_account() { return detail::env_or("ZEF_REPORTER_ACCOUNT", reporter_account_default); }
// The reporter's password: ZEF_REPORTER_PASSWORD; empty when none is supplied.
inline std::string reporter_password() { return detail::env_or("ZEF_REPORTER_PASSWORD", ""); }

}  // namespace zef::config
