#pragma once
// Opening a link outside the game, in the desktop's browser.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Hands a checked link to whatever shows it; returns whether that started.
using UrlOpener = std::function<bool(const std::string& url)>;

// Starts a program with exactly these arguments (argv[0] is looked up on PATH), without a
// shell, and does not wait for it. Returns whether it started.
bool spawn_detached(const std::vector<std::string>& argv);

// The desktop's opener: "xdg-open <url>".
bool open_with_desktop(const std::string& url);

// Opens an "https://" link with opener; any other link is refused and logged. Returns whether
// the link was handed on and the opener started.
bool open_url(std::string_view url, const UrlOpener& opener = open_with_desktop);

}  // namespace engine
