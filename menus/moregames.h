#pragma once
// moregames: the cross-promotion panel. It shows the maker's other games, a large banner and a
// sideways strip of game icons with captions, each leading to an outside link behind the parental
// gate. The list and its pictures come from the maker's server; the last list is kept in the
// settings record under "moregames" and the pictures in the documents folder, so the panel works
// offline once they are there.
//
// A screen makes an instance with its game id and places the open button that the instance
// offers. The caller keeps the instance: the list request and the downloads belong to it and move
// on with the game's ticks while it lives; the panel, once shown, stays usable on its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"
#include "engine/net/http.h"
#include "engine/net/open_url.h"
#include "frame/config.h"

namespace engine {
class Runtime;
}

namespace zef {

// Where the list comes from and how a link is opened: the build's settings unless given.
struct moregames_settings {
    std::string maker_server = config::maker_server();
    engine::HttpSettings http;
    engine::UrlOpener opener = engine::open_with_desktop;
};

class moregames : public std::enable_shared_from_this<moregames> {
public:
    using gate_action = std::function<void()>;
    using gate = std::function<void(gate_action success, gate_action cancel)>;

    // The most icons a list may hold; a longer list is ignored.
    static constexpr std::size_t max_icons = 64;
    // The name of the panel's top-level display group.
    static constexpr const char* group_name = "moregames";

    // A new instance: promotes a main icon downloaded by an earlier run, sends the list request
    // and checks the stored pictures.
    static std::shared_ptr<moregames> init(const std::string& game_id, moregames_settings settings = {});

    ~moregames();
    moregames(const moregames&) = delete;
    moregames& operator=(const moregames&) = delete;

    // Sends the list request; the answer is handled when it comes.
    void update(const std::string& game_id);
    // Whether the documents folder holds a file of this name.
    bool fileExists(const std::string& name) const;
    // Sets all_ok; when something is missing, forgets the stored list's version so that the next
    // answer downloads everything again.
    void checkFiles();
    // The open button (not placed anywhere), or null when all_ok is false.
    engine::DisplayObjectPtr getOpenButton();
    // Opens the panel.
    void show();
    // Whether the list request or a download is still on its way.
    bool busy() const;

    // Whether a list is well formed: a record whose fields have the kinds the panel reads.
    static bool is_list(const nlohmann::json& list);
    // The link with "time=<seconds>" added as a query parameter (before any "#").
    static std::string with_time(const std::string& link, std::int64_t seconds);

    gate parent_control;  // the parental gate (parentcontrol::init)
    double scale = 1.0;   // the smaller of content width / 1136 and content height / 768
    bool all_ok = false;  // every picture the stored list needs is present

private:
    struct token {};

public:
    moregames(token, moregames_settings settings);

private:
    void onListAnswer(const engine::HttpResponse& answer);
    void downloadAll(const nlohmann::json& list);
    void download(const nlohmann::json& record, const char* key, const std::string& file_name);
    void promote(const std::string& from, const std::string& to) const;

    std::string server_;
    engine::UrlOpener opener_;
    std::unique_ptr<engine::Http> http_;
    engine::Runtime* runtime_ = nullptr;
    int service_ = 0;
};

}  // namespace zef
