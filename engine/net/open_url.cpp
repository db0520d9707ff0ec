/*
 * Checks a link and passes it to an opener, by default a detached xdg-open process. The link
 * travels as a single argument, so characters such as '&' mean nothing special on the way.
 */
#include "engine/net/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/core/log.h"

extern char** environ;

namespace engine {

namespace {

bool starts_with_https(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return url.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
               return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
           });
}

bool has_control_character(std::string_view url) {
    return std::any_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, UTF-8 bytes are negative and would pass for control characters
        // without the cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

}  // namespace

bool spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return false;
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    // Returns the error number itself and does not report through errno. Success means the program
    // started, not that it did its work.
    const int error = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (error != 0) {
        log_line("open_url: cannot start " + argv[0] + ": " + std::strerror(error));
        return false;
    }
    // Reap the child whenever it ends, so that it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool open_with_desktop(const std::string& url) {
    return spawn_detached({"xdg-open", url});
}

bool open_url(std::string_view url, const UrlOpener& opener) {
    if (!starts_with_https(url) || has_control_character(url)) {
        std::string shown(url);
        // Masks line breaks and the like, so that a refused link cannot break up the log line.
        std::replace_if(shown.begin(), shown.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
        log_line("open_url: refused \"" + shown + "\": only https:// links are opened");
        return false;
    }
    return opener && opener(std::string(url));
}

}  // namespace engine
