#pragma once
// Helpers for tests that run a tool of tools/ as its own process on files in a temporary folder.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace tool_test {

// A fresh folder that is removed with everything in it when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag) {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("zef-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ToolRun {
    int exit_code = -1;
    std::string output;  // standard output and standard error together
};

// Runs `tool` with the arguments (each quoted) and collects what it prints.
inline ToolRun run_tool(const std::filesystem::path& tool, std::initializer_list<std::string> args,
                        const std::filesystem::path& log_file) {
    std::string command = "'" + tool.string() + "'";
    for (const auto& arg : args) command += " '" + arg + "'";
    command += " > '" + log_file.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = read_text(log_file);
    return run;
}

}  // namespace tool_test
