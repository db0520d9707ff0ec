#pragma once
// HTTP requests and downloads on libcurl's multi interface. Nothing blocks: transfers move on
// inside update(), which the engine calls once a tick, and every completion is delivered there,
// one at a time. Each request started gets exactly one completion unless it is cancelled.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct HttpHeader {
    std::string name;
    std::string value;
};

using HttpHeaders = std::vector<HttpHeader>;

struct HttpResponse {
    long status = 0;            // the HTTP status code; 0 when no answer came
    HttpHeaders headers;        // the answer's headers, in the order they came
    std::string body;           // empty for downloads (the body went to the file) and network errors
    std::string error;          // what went wrong; empty when the request went through
    bool network_error = false; // no complete answer came (refused, time-out, TLS, cut off)

    // The first header of this name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

using HttpRequestId = std::uint64_t;  // 0 is never a request
using HttpCallback = std::function<void(const HttpResponse&)>;

struct HttpSettings {
    std::string ca_file;  // PEM certificates to trust instead of the system's; empty: the system's
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{60'000};  // for the whole transfer
};

class Http {
public:
    explicit Http(HttpSettings settings = {});
    ~Http();  // cancels everything still running or waiting to be delivered
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    HttpRequestId get(std::string url, HttpHeaders headers, HttpCallback on_done);
    HttpRequestId post(std::string url, HttpHeaders headers, std::string body, HttpCallback on_done);

    // Fetches url with GET into folder/file_name. The body is written to a temporary file
    // beside it, which replaces file_name only after a 2xx status with a non-empty body, so a
    // failed or cut-off download leaves any earlier file as it was. file_name is a plain name.
    HttpRequestId download(std::string url, const std::filesystem::path& folder,
                           const std::string& file_name, HttpCallback on_done = {});

    // Stops a request; its completion is never delivered. False when id is not pending.
    bool cancel(HttpRequestId id);

    // Moves the transfers on and delivers the completions that are ready. A completion may
    // start or cancel requests; it must not destroy this object.
    void update();

    // Nothing is running and nothing waits to be delivered.
    bool idle() const;

private:
    struct Transfer;
    struct Completion {
        HttpRequestId id = 0;
        HttpResponse response;
        HttpCallback on_done;
    };

    HttpRequestId start(std::unique_ptr<Transfer> transfer, const HttpHeaders& headers);
    // A request that cannot start still completes, in the next update, with this error.
    HttpRequestId fail_at_once(std::unique_ptr<Transfer> transfer, std::string error);
    void collect_finished();

    HttpSettings settings_;
    struct MultiDeleter {
        void operator()(void* multi) const;
    };
    std::unique_ptr<void, MultiDeleter> multi_;
    std::map<HttpRequestId, std::unique_ptr<Transfer>> transfers_;
    std::deque<Completion> ready_;
    HttpRequestId next_id_ = 1;
};

}  // namespace engine
