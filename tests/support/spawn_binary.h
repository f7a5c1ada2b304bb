#pragma once
// Runs the real goodenough binary with what a hostile world hands it: a
// file size limit, signals blocked (so one is pending the moment it starts),
// a standard output whose reader has gone, a signal at a chosen moment. A
// run that outlives its time is killed and reported as hung.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"

namespace test_support {

struct spawn_options {
    std::vector<std::string> args;
    std::string binary = GOODENOUGH_BINARY;
    // A command the binary is run through (setpriv to another user, unshare
    // for a PID namespace): its words come first, the binary after them.
    std::vector<std::string> through;
    std::vector<std::string> environment;  // NAME=value added to the program's
    std::filesystem::path dir = ".";
    long file_size_limit = -1;         // RLIMIT_FSIZE in bytes; -1: none
    long address_space_limit = -1;     // RLIMIT_AS in bytes; -1: none
    std::vector<int> pending_signals;  // raised, blocked, before the program starts
    bool stdout_reader_gone = false;   // standard output: a pipe whose reader has gone
    bool stdout_stalled = false;       // standard output: a pipe kept open and never read
    std::string stdout_path;           // standard output: this file (/dev/full, say)
    // Called in the parent once the child runs; it may signal `pid`.
    std::function<void(pid_t pid)> while_running;
    // The same with a stalled standard output: `unread` is its read end.
    std::function<void(pid_t pid, int unread)> while_stalled;
    std::chrono::milliseconds time_limit{20000};
};

struct spawn_result {
    int code = -1;      // exit code; -1 when it did not exit
    int signal = 0;     // the signal that ended it, if one did
    bool hung = false;  // killed after the time limit
    std::string out, err;
};

inline spawn_result spawn_binary(const spawn_options& o) {
    static int runs = 0;
    const std::string stem = "goodenough_spawn_" + std::to_string(getpid()) + "_" + std::to_string(++runs);
    const std::filesystem::path out = std::filesystem::temp_directory_path() / (stem + ".out");
    const std::filesystem::path err = std::filesystem::temp_directory_path() / (stem + ".err");
    const bool piped = o.stdout_reader_gone || o.stdout_stalled;
    int gone[2] = {-1, -1};
    if (piped && pipe(gone) != 0) return {};
    std::vector<std::string> all = o.through;
    const std::vector<std::string> emulator = {GOODENOUGH_EMULATOR_WORDS};
    all.insert(all.end(), emulator.begin(), emulator.end());
    all.push_back(o.binary);
    all.insert(all.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(o.dir.c_str()) != 0) _exit(120);
        const std::string out_name = o.stdout_path.empty() ? out.string() : o.stdout_path;
        const int out_fd = piped ? gone[1] : open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_fd < 0 || err_fd < 0) _exit(121);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (piped) {
            close(gone[0]);
            close(gone[1]);
        }
        // The test runner may ignore or block signals; the program starts
        // from the defaults, as from a shell.
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(sig, SIG_DFL);
        sigset_t mask;
        sigemptyset(&mask);
        for (const int sig : o.pending_signals) sigaddset(&mask, sig);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        for (const int sig : o.pending_signals) raise(sig);
        if (o.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(o.file_size_limit), static_cast<rlim_t>(o.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (o.address_space_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(o.address_space_limit), static_cast<rlim_t>(o.address_space_limit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        for (const std::string& variable : o.environment) putenv(const_cast<char*>(variable.c_str()));
        execvp(argv[0], argv.data());
        _exit(122);
    }
    if (piped) {
        close(gone[1]);
        if (o.stdout_reader_gone) close(gone[0]);  // the reader goes before anything is written
    }
    spawn_result r;
    if (pid < 0) {
        if (o.stdout_stalled) close(gone[0]);
        return r;
    }
    if (o.while_running) o.while_running(pid);
    if (o.while_stalled && o.stdout_stalled) o.while_stalled(pid, gone[0]);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + o.time_limit;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (o.stdout_stalled) close(gone[0]);
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    if (!piped && o.stdout_path.empty()) r.out = slurp(out);
    r.err = slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

// Waits until a pipe holds unread bytes (or a time passes); true when it does.
inline bool wait_for_bytes(int fd, std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int waiting = 0;
        if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace test_support
