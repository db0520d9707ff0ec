#pragma once
// A small HTTPS server on 127.0.0.1 for the network tests. It makes its own self-signed
// certificate (the client trusts it through ca_file()), answers each path with the reply set
// for it (404 otherwise), and records every request it got. Each connection is served on a
// thread of its own and closed after one answer.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/net/http.h"

namespace test_support {

struct HttpsReply {
    enum class Ending {
        complete,  // the whole body, then the connection closes
        cut_off,   // the headers promise the whole body, but only its first half comes
        stall,     // the first half of the body, then the connection is held until the client leaves
    };
    int status = 200;
    engine::HttpHeaders headers;
    std::string body;
    Ending ending = Ending::complete;
};

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string query;  // without the '?'
    engine::HttpHeaders headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const;
};

class HttpsServer {
public:
    HttpsServer();  // throws std::runtime_error when it cannot start
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    void route(const std::string& path, HttpsReply reply);

    int port() const { return port_; }
    std::string url(std::string_view path_and_query) const;
    const std::string& ca_file() const { return ca_file_; }
    std::vector<ReceivedRequest> requests() const;

private:
    struct Tls;
    void run();
    void serve(int connection);
    HttpsReply reply_for(const std::string& path) const;
    bool wait_readable(int fd, int timeout_ms) const;

    std::string folder_;
    std::string ca_file_;
    std::unique_ptr<Tls> tls_;
    int listener_ = -1;
    int wake_read_ = -1;
    int wake_write_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, HttpsReply> routes_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 that is held bound but never listens, so connections to it are refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string url(std::string_view path) const;

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace test_support
