/*
 * Turns an error or a usage event into a JSON body and posts it under Basic authorization. The
 * constructor settles the server address, the credentials and the user id once; both report
 * methods then go through post(), which drops the report with a log line when the address or the
 * credentials do not qualify. The HTTP client is driven by a runtime service, so the client and
 * that service have to begin and end together.
 */
#include "menus/networkulb.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/core/log.h"
#include "engine/data/json.h"
#include "engine/net/base64.h"
#include "frame/globdata.h"
#include "frame/main.h"

namespace zef {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool is_https(std::string_view url) { return lower(url.substr(0, 8)) == "https://" && url.size() > 8; }

std::string without_trailing_slash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

networkulb::networkulb(networkulb_settings settings)
    : server_(without_trailing_slash(std::move(settings.maker_server))),
      http_(std::make_unique<engine::Http>(std::move(settings.http))),
      runtime_(gb().runtime) {
    // Without a password credentials_ stays empty, which post() takes as the sign not to send.
    if (!settings.password.empty()) {
        credentials_ = "Basic " + engine::base64_encode(settings.account + ":" + settings.password);
    }
    const engine::SystemInfo& system = *gb().system;
    idfa_ = system.environment() == "simulator" ? zero_idfa : system.advertising_id();
    engine::Http* http = http_.get();
    service_ = runtime_->addService([http](double) { http->update(); });
}

networkulb::~networkulb() {
    // The service holds a raw pointer to the client, so it has to go before the client is
    // destroyed.
    runtime_->removeService(service_);
    http_.reset();
}

std::string networkulb::os() { return lower(gb().system->platform_name()) == "android" ? "ANDROID" : "IOS"; }

std::string networkulb::user_id() const { return idfa_.empty() ? std::string(zero_idfa) : idfa_; }

void networkulb::errorMessage(const std::string& message, const std::string& trace) {
    post("/api/error/", {{"user_id", user_id()}, {"message", message}, {"trace", trace}, {"os", os()}});
}

void networkulb::pushEvent(const std::string& name_event) {
    const nlohmann::json& settings = gb().GD->settings;
    // A missing or non-numeric start_count is reported as session 0.
    const nlohmann::json* count = engine::field(settings, "start_count");
    post("/api/analytics/", {{"user_id", user_id()},
                             {"name_event", name_event},
                             {"session_number", count && count->is_number() ? *count : nlohmann::json(0)},
                             {"os", os()},
                             {"app_name", app_name}});
}

void networkulb::post(const std::string& path, const nlohmann::json& body) {
    if (!is_https(server_)) {
        engine::log_line("networkulb: no https maker server is configured; the report is not sent");
        return;
    }
    if (credentials_.empty()) {
        engine::log_line("networkulb: no reporter password is configured; the report is not sent");
        return;
    }
    engine::HttpHeaders headers{{"Authorization", credentials_}, {"Content-Type", "application/json"}};
    http_->post(server_ + path, std::move(headers), engine::dump_json(body), [](const engine::HttpResponse& answer) {
        // The answer goes to the log always, whatever the debug switch says; its status is not examined.
        if (!answer.network_error) engine::log_line(answer.body);
    });
}

}  // namespace zef
