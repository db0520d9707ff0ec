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

    // Writes "<name>.tmp" beside the file, flushes it to the disk and renames it over the file,
    // so the file holds either its old text or the new one, never a part of either.
    FileStatus write_atomic(std::string_view name, std::string_view text) const;
    // Replaces `to` when it exists.
    FileStatus rename(std::string_view from, std::string_view to) const;
    FileStatus remove(std::string_view name) const;

private:
    std::filesystem::path resource_dir_;
    std::filesystem::path documents_dir_;
};

}  // namespace engine
