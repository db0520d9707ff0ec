/*
 * Serves prepared replies over TLS on a loopback port, with one accepting thread and a further
 * thread for each connection. The HttpsServer constructor makes the certificate, binds the port
 * and only then starts run(), which accepts until a byte arrives on the wake pipe. serve() carries
 * a connection through handshake, request head, body, reply lookup, recording and writing. Routes
 * and recorded requests are shared with the test's own threads under one mutex, while the TLS
 * context, port and file paths are set before the thread starts and stay unchanged.
 */
#include "support/https_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace test_support {

namespace {

// Bounds each single socket read or write, not the exchange as a whole.
constexpr int io_timeout_seconds = 5;
// Applies to each wait of a stalled reply, so it starts again whenever the client sends something.
constexpr int stall_limit_ms = 10'000;
// Counts head and body together, since both are gathered in the same buffer.
constexpr std::size_t max_request_bytes = 1 << 20;

// The four-iterator std::equal also compares lengths, so a mere prefix does not match. The casts
// are needed because std::tolower is undefined for negative char values.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // A non-blank character is known to exist here, so the backward search cannot fail. For " a b
    // " first is 1 and the last is 3, giving length 3 and "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        // Lets a test route a status not listed above: 503 goes out as "HTTP/1.1 503 Status".
        default: return "Status";
    }
}

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("https server: " + what);
}

void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject because it signs itself; the key
    // identifier extensions are worked out from these two.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) {
        fail("cannot make a certificate extension");
    }
    // X509_add_ext stores a copy, so the extension made here must still be freed. The -1 appends
    // it at the end.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Parses "METHOD target HTTP/1.1" and the header lines; false when malformed.
bool parse_head(std::string_view head, ReceivedRequest& request) {
    const auto line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const auto first_space = line.find(' ');
    // If no first space was found, npos + 1 wraps to 0 and this search fails as well, so the check
    // below covers both cases.
    const auto second_space = line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
        return false;
    }
    request.method = line.substr(0, first_space);
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
    // "/a?b=1"; the '?' at 2 then splits it into path "/a" and query "b=1".
    const std::string_view target = line.substr(first_space + 1, second_space - first_space - 1);
    const auto question = target.find('?');
    request.path = target.substr(0, question);
    request.query = question == std::string_view::npos ? "" : target.substr(question + 1);
    std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        auto end = head.find("\r\n", pos);
        if (end == std::string_view::npos) {
            // The last header line has no line break of its own, because the caller cuts the head
            // before the blank line. pos then ends up beyond the size and the loop stops.
            end = head.size();
        }
        const std::string_view header = head.substr(pos, end - pos);
        const auto colon = header.find(':');
        if (colon != std::string_view::npos) {
            request.headers.push_back(
                {std::string(trim(header.substr(0, colon))), std::string(trim(header.substr(colon + 1)))});
        }
        pos = end + 2;
    }
    return true;
}

// Empty data succeeds without calling SSL_write, whose behaviour for zero bytes is undefined.
bool write_all(SSL* ssl, std::string_view data) {
    while (!data.empty()) {
        const int n = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// When a header is repeated, the first one received wins.
std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (equal_ignoring_case(h.name, name)) {
            return h.value;
        }
    }
    return std::nullopt;
}

// Owns the three OpenSSL objects. Their free functions accept null, so a partly filled Tls can be
// destroyed. make_certificate() has to run before the other two methods, which use its key and
// certificate.
struct HttpsServer::Tls {
    SSL_CTX* context = nullptr;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;

    Tls() = default;
    Tls(const Tls&) = delete;
    Tls& operator=(const Tls&) = delete;
    ~Tls() {
        SSL_CTX_free(context);
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    // A self-signed certificate for 127.0.0.1 that is its own authority.
    void make_certificate() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        if (key == nullptr || cert == nullptr) {
            fail("cannot make a key");
        }
        // The stored number is one less than the version: 2 means X.509 v3, which extensions
        // require.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        // This points into the certificate and must not be freed. Using the same name as issuer is
        // what makes the certificate self-issued.
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
        // Must come before the authority key identifier, which copies this value from the issuer,
        // here the same certificate.
        add_extension(cert, NID_subject_key_identifier, "hash");
        add_extension(cert, NID_authority_key_identifier, "keyid:always");
        add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1");
        // Signing comes last because the signature covers all the fields and extensions set above.
        if (X509_sign(cert, key, EVP_sha256()) == 0) {
            fail("cannot sign the certificate");
        }
    }

    void write_certificate(const std::string& path) const {
        BIO* out = BIO_new_file(path.c_str(), "w");
        if (out == nullptr) {
            fail("cannot write " + path);
        }
        const int ok = PEM_write_bio_X509(out, cert);
        BIO_free(out);
        if (ok == 0) {
            fail("cannot write " + path);
        }
    }

    void make_context() {
        context = SSL_CTX_new(TLS_server_method());
        if (context == nullptr || SSL_CTX_use_certificate(context, cert) != 1 ||
            SSL_CTX_use_PrivateKey(context, key) != 1) {
            fail("cannot set up TLS");
        }
    }
};

HttpsServer::HttpsServer() : tls_(std::make_unique<Tls>()) {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "zef-https-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("cannot make a temporary folder");
    }
    folder_ = pattern;
    ca_file_ = folder_ + "/cert.pem";
    tls_->make_certificate();
    tls_->write_certificate(ca_file_);
    tls_->make_context();

    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one, which getsockname reads back below. Since listen has
    // succeeded before the constructor returns, a client may connect at once and wait in the
    // queue.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        fail("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) {
        fail("cannot make a pipe");
    }
    wake_read_ = wake[0];
    wake_write_ = wake[1];
    thread_ = std::thread([this] { run(); });
}

HttpsServer::~HttpsServer() {
    if (thread_.joinable()) {
        const char stop = 's';
        // The byte is never read, so the pipe stays readable and wakes the accept loop and every
        // stalled connection alike. The descriptors may be closed only after the join, as those
        // threads still poll them.
        [[maybe_unused]] const auto written = write(wake_write_, &stop, 1);
        thread_.join();
    }
    for (int fd : {listener_, wake_read_, wake_write_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void HttpsServer::route(const std::string& path, HttpsReply reply) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier reply for the same path; requests looked up from then on get the new
    // one.
    routes_[path] = std::move(reply);
}

std::string HttpsServer::url(std::string_view path_and_query) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path_and_query);
}

std::vector<ReceivedRequest> HttpsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Returns a copy, so the connection thread can go on using the reply after the lock is released,
// even if the route is replaced meanwhile.
HttpsReply HttpsServer::reply_for(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = routes_.find(path);
    if (it == routes_.end()) {
        HttpsReply missing;
        missing.status = 404;
        return missing;
    }
    return it->second;
}

// True when fd can be read; false on time-out or when the server is told to stop.
bool HttpsServer::wait_readable(int fd, int timeout_ms) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    const int n = poll(fds, 2, timeout_ms);
    // The stop signal wins when both are ready. A hang-up or error on fd also counts as readable,
    // and the read that follows reports it. A negative time-out waits without limit.
    return n > 0 && fds[1].revents == 0 && fds[0].revents != 0;
}

void HttpsServer::run() {
    // A client that hangs up makes writes fail instead of killing the test run.
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    std::vector<std::thread> connections;  // they inherit the blocked SIGPIPE
    while (wait_readable(listener_, -1)) {
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            connections.emplace_back([this, connection] {
                serve(connection);
                close(connection);
            });
        }
    }
    // Finished threads stay in the list until this point. The join waits for requests in progress,
    // so a client silent in mid-request can hold up the stop until its read times out.
    for (auto& t : connections) {
        t.join();
    }
}

// A connection that fails before its request is complete gets no reply and is not recorded. The
// descriptor is left open for the caller to close.
void HttpsServer::serve(int connection) {
    timeval timeout{io_timeout_seconds, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(tls_->context), &SSL_free);
    if (!ssl || SSL_set_fd(ssl.get(), connection) != 1 || SSL_accept(ssl.get()) != 1) {
        ERR_clear_error();
        return;
    }
    std::string data;
    std::size_t head_end = std::string::npos;
    char buffer[16 * 1024];
    // False on end of stream, error, time-out or when the gathered data exceeds the limit.
    const auto read_more = [&] {
        const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        return data.size() <= max_request_bytes;
    };
    // Searches the whole buffer each time, so a blank line split across two reads is still found.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (!read_more()) {
            return;
        }
    }
    ReceivedRequest request;
    if (!parse_head(std::string_view(data).substr(0, head_end), request)) {
        return;
    }
    // A missing or non-numeric length counts as 0, meaning no body.
    const std::size_t body_length = std::strtoul(request.header("Content-Length").value_or("0").c_str(), nullptr, 10);
    // The 4 is the blank line's "\r\n\r\n": with head_end 100 and a body of 10, reading goes on
    // until 114 bytes are there.
    while (data.size() - (head_end + 4) < body_length) {
        if (!read_more()) {
            return;
        }
    }
    request.body = data.substr(head_end + 4, body_length);
    const HttpsReply reply = reply_for(request.path);
    {
        std::lock_guard lock(mutex_);
        // Recorded before anything is sent, so a test that has its answer will find the request in
        // requests().
        requests_.push_back(request);
    }

    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_phrase(reply.status) + "\r\n";
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& h : reply.headers) {
        head += h.name + ": " + h.value + "\r\n";
    }
    head += "\r\n";
    const bool whole = reply.ending == HttpsReply::Ending::complete;
    // Halving rounds down: a cut-off body of 5 bytes sends 2, while Content-Length above still
    // says 5.
    const std::string_view body = std::string_view(reply.body).substr(0, whole ? reply.body.size() : reply.body.size() / 2);
    if (!write_all(ssl.get(), head) || !write_all(ssl.get(), body)) {
        ERR_clear_error();
        return;
    }
    if (reply.ending == HttpsReply::Ending::stall) {
        // Hold on until the client closes its end (or gives up), or the server stops.
        while (wait_readable(connection, stall_limit_ms) && SSL_read(ssl.get(), buffer, sizeof buffer) > 0) {
        }
    }
    // Sends the TLS close notice even after a cut-off body, so the client can tell that it is
    // short only from Content-Length.
    SSL_shutdown(ssl.get());
    ERR_clear_error();
}

RefusingPort::RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    // The port stays 0 from the initialisation above, so the kernel picks a free one here too.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        fail("cannot bind a port");
    }
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string RefusingPort::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace test_support
