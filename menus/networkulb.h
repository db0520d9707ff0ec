#pragma once
// networkulb: the error and usage reporter. Each report is one authenticated JSON POST to the
// maker's server; the server's answer is only written to the log. Nothing retries or queues: a
// failed report is lost and the caller is never told.
//
// Made while the game runs (it reads the platform and the settings record through gb()). Its
// requests move on with the game's ticks for as long as it lives.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/net/http.h"
#include "frame/config.h"

namespace engine {
class Runtime;
}

namespace zef {

// Where the reporter sends and how it signs in: the build's settings unless given.
struct networkulb_settings {
    std::string maker_server = config::maker_server();
    std::string account = config::reporter_account();
    std::string password = config::reporter_password();  // never logged
    engine::HttpSettings http;
};

class networkulb {
public:
    static constexpr const char* zero_idfa = "00000000-0000-0000-0000-000000000000";
    static constexpr const char* app_name = "Brambolin Gorvel Free";

    explicit networkulb(networkulb_settings settings = {});
    ~networkulb();
    networkulb(const networkulb&) = delete;
    networkulb& operator=(const networkulb&) = delete;

    // Sends an error report: the message and the stack trace.
    void errorMessage(const std::string& message, const std::string& trace);
    // Sends a usage event with the number of times the game has started.
    void pushEvent(const std::string& name_event);

    // The advertising identifier sent as `user_id`: the all-zero one in the simulator.
    const std::string& idfa() const { return idfa_; }
    // "ANDROID" on an Android platform, "IOS" on any other.
    static std::string os();

private:
    void post(const std::string& path, const nlohmann::json& body);
    std::string user_id() const;

    std::string server_;
    std::string credentials_;  // the Authorization value; never logged
    std::string idfa_;
    std::unique_ptr<engine::Http> http_;
    engine::Runtime* runtime_ = nullptr;
    int service_ = 0;
};

}  // namespace zef
