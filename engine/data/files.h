#pragma once
// The game's two folders: the resource folder, read-only, which holds res/ (so a path in the data
// such as "res/kadr/star.png" is relative to it), and the documents folder, private and writable,
// created when it is missing. File names are relative to their folder.
//
// No operation throws or crashes: each reports what went wrong in its result.
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

enum class Folder { resource, documents };

// The outcome of an operation: `error` is empty when it worked.
struct FileStatus {
    std::string error;

    bool ok() const { return error.empty(); }
};

// A file read whole; `text` is empty when `error` is not.
struct FileText {
    std::string text;
    std::string error;

    bool ok() const { return error.empty(); }
};

class Files {
public:
    // Creates the documents folder when it is missing; a failure is logged, and every later write
    // into it reports its own error.
    Files(std::filesystem::path resource_dir, std::filesystem::path documents_dir);

    const std::filesystem::path& resource_dir() const { return resource_dir_; }
    const std::filesystem::path& documents_dir() const { return documents_dir_; }
    std::filesystem::path path_of(std::string_view name, Folder folder = Folder::resource) const;

    FileText read_text(std::string_view name, Folder folder = Folder::resource) const;
    bool exists(std::string_view name, Folder folder = Folder::resource) const;

    // The writing operations work in the documents folder only.

    // Writes a temporary file of its own beside the file ("<name>.tmp-<process>-<unique>"), flushes
    // it to the disk and renames it over the file, so the file holds either its old text or the new
    // one, never a part of either; several games may save into one folder at once. The temporary
    // file is removed when the write fails.
    FileStatus write_atomic(std::string_view name, std::string_view text) const;
    // Removes the temporary files of `name` that games which no longer run left behind (killed in
    // the middle of a save); returns how many it removed.
    int remove_stale_temporaries(std::string_view name) const;
    // Replaces `to` when it exists.
    FileStatus rename(std::string_view from, std::string_view to) const;
    FileStatus remove(std::string_view name) const;

private:
    std::filesystem::path resource_dir_;
    std::filesystem::path documents_dir_;
};

}  // namespace engine
