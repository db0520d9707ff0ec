/*
 * Reads files from either folder and changes files in the documents folder, reporting failures as
 * text in the result. A save passes through a temporary file: it is created, filled, flushed,
 * closed and only then renamed over the target, and the first error code found along the way
 * decides the outcome. The temporary's name carries the process number, which the cleanup reads
 * back later to tell an abandoned file from a save under way.
 */
#include "engine/data/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "engine/core/log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

std::string describe(const fs::path& path, std::string_view what, const std::string& reason) {
    return std::string(what) + " " + path.string() + ": " + reason;
}

std::string errno_text(int code) {
    return std::strerror(code);
}

// Owns a POSIX file descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closes now and reports the error of close itself (0 when it worked).
    int close() {
        // The descriptor is forgotten before close runs, even if that fails, so the destructor
        // cannot close the same number again after the system has given it to another file.
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// 0 or the errno of the first failing write.
int write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A write may take fewer bytes than asked: if 4 of 10 are written, the next round sends
        // the other 6.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Makes a rename inside the folder last; best effort, since not every file system supports it.
void sync_folder(const fs::path& folder) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
}

// "save.json" gives "save.json.tmp-". The save builds its name from this and the cleanup searches
// by it, so both must keep using the same prefix.
std::string temporary_prefix(const fs::path& path) { return path.filename().string() + ".tmp-"; }

}  // namespace

Files::Files(fs::path resource_dir, fs::path documents_dir)
    : resource_dir_(std::move(resource_dir)), documents_dir_(std::move(documents_dir)) {
    std::error_code error;
    fs::create_directories(documents_dir_, error);
    if (error) {
        log_line(describe(documents_dir_, "cannot create the documents folder", error.message()));
    }
}

fs::path Files::path_of(std::string_view name, Folder folder) const {
    return (folder == Folder::resource ? resource_dir_ : documents_dir_) / fs::path(name);
}

FileText Files::read_text(std::string_view name, Folder folder) const {
    const fs::path path = path_of(name, folder);
    std::error_code error;
    // On Linux a stream can open a folder and fail only when reading, so folders are turned away
    // first with a clear reason.
    if (fs::is_directory(path, error)) {
        return {{}, describe(path, "cannot read", "it is a folder")};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {{}, describe(path, "cannot open", errno_text(errno))};
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return {{}, describe(path, "cannot read", "read error")};
    }
    return {std::move(text).str(), {}};
}

bool Files::exists(std::string_view name, Folder folder) const {
    std::error_code error;
    return fs::exists(path_of(name, folder), error);
}

FileStatus Files::write_atomic(std::string_view name, std::string_view text) const {
    const fs::path path = path_of(name, Folder::documents);
    // The temporary lies in the target's own folder because a rename works only within one file
    // system. mkostemp fills in the X's inside this string, so the real name can be taken from it
    // only after that call.
    std::string pattern = (path.parent_path() / (temporary_prefix(path) + std::to_string(::getpid()) + "-XXXXXX")).string();
    Descriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
    const fs::path temp = pattern;
    if (!file.valid()) {
        return {describe(temp, "cannot open", errno_text(errno))};
    }
    // mkostemp creates the file readable by its owner only; this widens it to 0644. From here on
    // `code` keeps the first error, and the later steps run only while it is 0.
    int code = ::fchmod(file.get(), 0644) == 0 ? 0 : errno;
    if (code == 0) {
        code = write_all(file.get(), text);
    }
    // The text must reach the disk before the rename; otherwise a power cut could leave the new
    // name on a file without its data.
    if (code == 0 && ::fsync(file.get()) != 0) {
        code = errno;
    }
    // The file is closed whatever happened before, but an error of close counts only if no earlier
    // step failed.
    const int close_code = file.close();
    if (code == 0) {
        code = close_code;
    }
    if (code == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlink(temp.c_str());
        return {describe(path, "cannot write", errno_text(code))};
    }
    sync_folder(path.parent_path());
    return {};
}

int Files::remove_stale_temporaries(std::string_view name) const {
    const fs::path path = path_of(name, Folder::documents);
    const std::string prefix = temporary_prefix(path);
    int removed = 0;
    std::error_code error;
    // A folder that cannot be opened gives an empty range, so the result is then 0.
    for (const auto& entry : fs::directory_iterator(path.parent_path(), error)) {
        const std::string file = entry.path().filename().string();
        if (!file.starts_with(prefix) || !entry.is_regular_file(error)) {
            continue;
        }
        // "<pid>-<unique>": the file of a game that still runs is its save under way.
        const std::string rest = file.substr(prefix.size());
        // For "812-a1b2c3" strtol stops at the dash and yields 812. Names without a number
        // followed by a dash are left alone, as are numbers below 1, which kill would take for
        // process groups.
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        if (end == rest.c_str() || *end != '-' || pid <= 0) {
            continue;
        }
        // Signal 0 delivers nothing and only asks whether the process exists. Only ESRCH means it
        // is gone; a refusal for lack of permission means it still runs, so its file stays.
        if (pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH &&
            fs::remove(entry.path(), error)) {
            ++removed;
        }
    }
    return removed;
}

FileStatus Files::rename(std::string_view from, std::string_view to) const {
    const fs::path source = path_of(from, Folder::documents);
    const fs::path target = path_of(to, Folder::documents);
    std::error_code error;
    fs::rename(source, target, error);
    if (error) {
        return {"cannot rename " + source.string() + " to " + target.string() + ": " + error.message()};
    }
    return {};
}

FileStatus Files::remove(std::string_view name) const {
    const fs::path path = path_of(name, Folder::documents);
    std::error_code error;
    if (!fs::remove(path, error)) {
        // fs::remove also returns false, with no error set, when there was nothing to remove.
        return {describe(path, "cannot remove", error ? error.message() : "no such file")};
    }
    return {};
}

}  // namespace engine
