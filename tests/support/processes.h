#pragma once
// Test helpers for the tests that run the built programs: start one with its standard error in a
// file, and wait for its end with a limit.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

// Starts `args` (the program first), its output dropped and its standard error into `err_file`;
// 0 when it cannot start.
inline pid_t start_process(std::vector<std::string> args, const std::string& err_file) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

// The raw wait status once the process has ended; after `limit_ms` it is killed (SIGKILL) and
// `timed_out` is set.
inline int wait_process(pid_t pid, int limit_ms, bool* timed_out = nullptr) {
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; waited < limit_ms && (ended = ::waitpid(pid, &status, WNOHANG)) == 0; waited += 5) ::usleep(5000);
    if (timed_out) *timed_out = ended != pid;
    if (ended != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return status;
}

// The exit status, or -1 when it did not exit by itself within `limit_ms`.
inline int wait_exit(pid_t pid, int limit_ms = 20000) {
    bool timed_out = false;
    const int status = wait_process(pid, limit_ms, &timed_out);
    return !timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
