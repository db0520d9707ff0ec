/*
 * Runs transfers on one curl multi handle. A request becomes a Transfer, which start() prepares,
 * adds to the multi handle and keeps in transfers_ under its id. update() drives curl,
 * collect_finished() turns ended transfers into entries of ready_, and update() then calls their
 * callbacks from that queue. Requests that cannot start go straight into ready_, so both kinds are
 * delivered the same way. A Transfer owns its easy handle, header list and temporary file, so
 * erasing it from the map is all that cancelling takes; it must be destroyed before the multi
 * handle.
 */
#include "engine/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>
#include <utility>

#include "engine/core/log.h"

namespace engine {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Text of nothing but space gives an empty view; without that early return, substr() would throw
// on npos.
std::string_view trim(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The address without its query, fragment or user part, which may carry secrets.
std::string url_for_log(std::string_view url) {
    // For "u:p@h/a?k=1" the authority starts at 0 and ends at 5, the '@' is at 3 and the path ends
    // at 7, which leaves "h/a".
    const auto scheme_end = url.find("://");
    const auto authority_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    const auto authority_end = std::min(url.find_first_of("/?#", authority_start), url.size());
    // The search stops at the end of the authority, so an '@' in the path does not count. Taking
    // the last one drops a user part that itself holds an '@'.
    const auto at = url.substr(0, authority_end).rfind('@');
    const auto host_start = at == std::string_view::npos || at < authority_start ? authority_start : at + 1;
    const auto path_end = std::min(url.find_first_of("?#", authority_end), url.size());
    std::string out(url.substr(0, authority_start));
    out += url.substr(host_start, path_end - host_start);
    return out;
}

// NUL counts too, because append_header() passes the line on as a C string, which a NUL would cut
// short.
bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n", 0) != std::string_view::npos ||
           text.find('\0') != std::string_view::npos;
}

bool is_plain_file_name(const std::string& name) {
    // The view is given its length of 3, since the NUL in the literal would otherwise end it
    // before being searched for.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

bool is_success(long status) {
    return status >= 200 && status < 300;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (equal_ignoring_case(h.name, name)) {
            return h.value;
        }
    }
    return std::nullopt;
}

// One request from start to completion. Curl keeps pointers to this object and to its body, header
// list and error buffer, so it must stay at one address while curl works on it: it cannot be
// copied and is held by unique_ptr.
struct Http::Transfer {
    HttpRequestId id = 0;
    std::string method;
    std::string url;
    std::string body;
    HttpCallback on_done;
    HttpResponse response;
    CURLM* multi = nullptr;  // set while the easy handle is added to it
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    // Downloads only.
    std::filesystem::path final_path;
    std::filesystem::path temp_path;  // cleared once renamed
    std::unique_ptr<std::FILE, FileCloser> file;
    std::uint64_t bytes_written = 0;
    bool write_failed = false;

    Transfer(std::string method_, std::string url_, HttpCallback on_done_)
        : method(std::move(method_)), url(std::move(url_)), on_done(std::move(on_done_)) {}
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    ~Transfer() {
        // The easy handle has to leave the multi handle while both still exist; the members, the
        // easy handle among them, are destroyed after this body has run.
        if (multi != nullptr) {
            curl_multi_remove_handle(multi, easy.get());
        }
        file.reset();
        // A path still set here means the download was not renamed into place, so a cancelled or
        // failed one takes its partial file with it.
        if (!temp_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temp_path, ignored);
        }
    }

    bool is_download() const { return !final_path.empty(); }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        auto& t = *static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        if (!t.is_download()) {
            t.response.body.append(data, bytes);
            return bytes;
        }
        if (std::fwrite(data, 1, bytes, t.file.get()) != bytes) {
            // Curl will report the short count as an error of its own; this flag lets complete()
            // tell a full disk from a network failure.
            t.write_failed = true;
            return 0;  // makes curl stop the transfer
        }
        t.bytes_written += bytes;
        return bytes;
    }

    // Curl calls this once per header line. "Content-Length: 12\r\n" is stored as "Content-Length"
    // and "12". The split is at the first colon, so a value may hold more of them, and the blank
    // line that ends the headers has none and is skipped.
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto& t = *static_cast<Transfer*>(user);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            t.response.headers.clear();  // a new answer begins (after "100 Continue", say)
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            t.response.headers.push_back({std::string(trim(line.substr(0, colon))),
                                          std::string(trim(line.substr(colon + 1)))});
        }
        return size * count;
    }

    // Fills the easy handle; returns what is wrong with the request, or nothing.
    std::optional<std::string> prepare(const HttpHeaders& headers, const HttpSettings& settings) {
        easy.reset(curl_easy_init());
        if (!easy) {
            return "could not make a libcurl handle";
        }
        for (const auto& h : headers) {
            if (h.name.empty() || has_line_break(h.name) || has_line_break(h.value) ||
                h.name.find(':') != std::string::npos) {
                return "a request header is malformed";  // never show it: it may be a credential
            }
            if (!append_header(h.name + ": " + h.value)) {
                return "out of memory";
            }
        }
        // Send POST bodies at once, without waiting for "100 Continue".
        if (!append_header("Expect:")) {
            return "out of memory";
        }
        CURL* e = easy.get();
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps libcurl from using signals for its time-outs, which would not go well with other
        // threads in the process.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 demands that the certificate's name matches the host, on top of the chain check above.
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.ca_file.empty()) {
            curl_easy_setopt(e, CURLOPT_CAINFO, settings.ca_file.c_str());
        }
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer.data());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        // Lets collect_finished() get from an easy handle back to its Transfer.
        curl_easy_setopt(e, CURLOPT_PRIVATE, this);
        // Curl does not copy the list, which is why it is a member and not a local of prepare().
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, header_list.get());
        if (method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            // The explicit size lets a body contain NUL bytes. Curl reads the body from where it
            // lies, so it must not change until the transfer ends.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
        }
        if (is_download()) {
            // Opened last, so a request turned down above creates no file.
            file.reset(std::fopen(temp_path.c_str(), "wb"));
            if (!file) {
                temp_path.clear();  // nothing of ours to remove
                return "cannot write " + final_path.string();
            }
        }
        return std::nullopt;
    }

    bool append_header(const std::string& line) {
        curl_slist* list = curl_slist_append(header_list.get(), line.c_str());
        if (list == nullptr) {
            return false;  // the list so far is left as it was
        }
        // Appending to a list that is not empty returns the same head. Without the release,
        // reset() would free the very list it is about to keep.
        header_list.release();
        header_list.reset(list);
        return true;
    }

    // Fills the response once curl is done with the transfer.
    void complete(CURLcode result) {
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
        // Tested before result, because a failed write also makes result an error and would be
        // reported as a network error.
        if (write_failed) {
            response.error = "cannot write " + temp_path.string();
        } else if (result != CURLE_OK) {
            response.network_error = true;
            response.body.clear();  // a part of a body is no answer
            response.error = error_buffer[0] != '\0' ? error_buffer.data() : curl_easy_strerror(result);
        }
        if (is_download()) {
            finish_download();
        }
        if (!response.error.empty()) {
            log_line("http: " + method + " " + url_for_log(url) + ": " + response.error);
        }
    }

    void finish_download() {
        // Closing flushes what is still buffered, so the file is complete, and a late write error
        // known, before the rename. release() gives up ownership so that FileCloser does not close
        // it again.
        const bool closed = file && std::fclose(file.release()) == 0;
        if (!response.error.empty()) {
            return;
        }
        if (!is_success(response.status)) {
            response.error = "HTTP status " + std::to_string(response.status);
        } else if (bytes_written == 0) {
            response.error = "empty body";
        } else if (!closed) {
            response.error = "cannot write " + temp_path.string();
        } else {
            // Both paths are in one folder, so the rename replaces an earlier file in one step. If
            // it fails, temp_path stays set and the destructor removes the file.
            std::error_code error;
            std::filesystem::rename(temp_path, final_path, error);
            if (error) {
                response.error = "cannot rename to " + final_path.string() + ": " + error.message();
            } else {
                temp_path.clear();
            }
        }
    }
};

void Http::MultiDeleter::operator()(void* multi) const {
    curl_multi_cleanup(multi);
}

Http::Http(HttpSettings settings) : settings_(std::move(settings)) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_.reset(curl_multi_init());
    if (!multi_) {
        log_line("http: could not start libcurl; every request will fail");
    }
}

Http::~Http() {
    // The order matters: each Transfer detaches itself from the multi handle, so that must outlive
    // them, and the global cleanup comes after all handles are gone. Waiting callbacks are dropped
    // without being called.
    transfers_.clear();
    ready_.clear();
    multi_.reset();
    curl_global_cleanup();
}

HttpRequestId Http::get(std::string url, HttpHeaders headers, HttpCallback on_done) {
    return start(std::make_unique<Transfer>("GET", std::move(url), std::move(on_done)), headers);
}

HttpRequestId Http::post(std::string url, HttpHeaders headers, std::string body, HttpCallback on_done) {
    auto t = std::make_unique<Transfer>("POST", std::move(url), std::move(on_done));
    t->body = std::move(body);
    return start(std::move(t), headers);
}

HttpRequestId Http::download(std::string url, const std::filesystem::path& folder,
                             const std::string& file_name, HttpCallback on_done) {
    auto t = std::make_unique<Transfer>("GET", std::move(url), std::move(on_done));
    if (!is_plain_file_name(file_name)) {
        return fail_at_once(std::move(t), "\"" + file_name + "\" is not a plain file name");
    }
    t->final_path = folder / file_name;
    // next_id_ is the id that start() is about to hand out, so two downloads of one name do not
    // share a temporary file: "a.png" as request 7 is written to "a.png.7.part".
    t->temp_path = folder / (file_name + "." + std::to_string(next_id_) + ".part");
    return start(std::move(t), {});
}

HttpRequestId Http::start(std::unique_ptr<Transfer> t, const HttpHeaders& headers) {
    if (!multi_) {
        return fail_at_once(std::move(t), "libcurl is not available");
    }
    if (auto error = t->prepare(headers, settings_)) {
        return fail_at_once(std::move(t), std::move(*error));
    }
    if (curl_multi_add_handle(multi_.get(), t->easy.get()) != CURLM_OK) {
        return fail_at_once(std::move(t), "libcurl refused the request");
    }
    const HttpRequestId id = next_id_++;
    t->id = id;
    // Set only once the handle has been added, so that a Transfer which failed earlier does not
    // try to remove itself.
    t->multi = multi_.get();
    transfers_.emplace(id, std::move(t));
    return id;
}

// Keeps just the callback; the Transfer dies on return, along with any file it opened. The
// callback is not called from here, so the caller has the id before the completion arrives.
HttpRequestId Http::fail_at_once(std::unique_ptr<Transfer> t, std::string error) {
    log_line("http: " + t->method + " " + url_for_log(t->url) + ": " + error);
    const HttpRequestId id = next_id_++;
    HttpResponse response;
    response.error = std::move(error);
    ready_.push_back({id, std::move(response), std::move(t->on_done)});
    return id;
}

// Looks among the running transfers first, then among completions not yet delivered. A callback
// that cancels its own request gets false, since update() has already taken that entry off the
// queue.
bool Http::cancel(HttpRequestId id) {
    if (transfers_.erase(id) > 0) {
        return true;
    }
    const auto it = std::find_if(ready_.begin(), ready_.end(), [id](const auto& c) { return c.id == id; });
    if (it == ready_.end()) {
        return false;
    }
    ready_.erase(it);
    return true;
}

void Http::update() {
    if (!transfers_.empty()) {
        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        collect_finished();
    }
    // Completions started by these callbacks wait for the next update.
    for (std::size_t n = ready_.size(); n > 0 && !ready_.empty(); --n) {
        // Moved out and popped before the call, as the callback may itself add to ready_ or erase
        // from it.
        Completion c = std::move(ready_.front());
        ready_.pop_front();
        if (c.on_done) {
            c.on_done(c.response);
        }
    }
}

void Http::collect_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        // Copied now because the message belongs to curl and does not outlive the removal of its
        // handle, which the erase below brings about.
        const CURLcode result = message->data.result;
        Transfer* t = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
        const auto it = transfers_.find(t->id);
        if (it == transfers_.end()) {
            continue;
        }
        t->complete(result);
        ready_.push_back({t->id, std::move(t->response), std::move(t->on_done)});
        // Last, since it destroys t. It also deletes the temporary file of a failed download
        // before the callback runs.
        transfers_.erase(it);
    }
}

bool Http::idle() const {
    return transfers_.empty() && ready_.empty();
}

}  // namespace engine
