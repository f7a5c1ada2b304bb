#pragma once
// A virtual X display (Xvfb) for the lifetime of the object, for tests that
// run the real binary in its window; keys are typed into it with xdotool.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace test_support {

inline bool on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((std::filesystem::path(dir) / tool).c_str(), X_OK) == 0) return true;
    return false;
}

class virtual_display {
public:
    // False with `why` when there is none to be had (the test then skips).
    // A server that names its display but does not answer there (another
    // left on the same number) is replaced, a few times at most.
    bool start(std::string& why) {
        if (!on_path("Xvfb") || !on_path("xdotool")) {
            why = "Xvfb or xdotool is not installed (scripts/install-deps test installs them)";
            return false;
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!launch(why)) return false;
            if (answers()) return true;
            stop();
        }
        why = "Xvfb named a display that did not answer";
        return false;
    }
    ~virtual_display() { stop(); }
    const std::string& name() const { return name_; }
    // Types `key` (an xdotool key name) into the focused window.
    void type(const std::string& key) const {
        const std::string command = "DISPLAY=" + name_ + " xdotool key " + key + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
    }

    // Whether the server answers on its display now (true when there is no
    // xdpyinfo to ask).
    bool answers() const {
        if (!on_path("xdpyinfo")) return true;
        const std::string command = "xdpyinfo -display " + name_ + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

private:
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    bool launch(std::string& why) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        ssize_t got = 0, n = 0;
        while (got < 15 && (n = read(fds[0], number + got, 1)) == 1 && number[got] != '\n') ++got;
        close(fds[0]);
        if (got == 0) {
            stop();
            why = "Xvfb did not start";
            return false;
        }
        name_ = ":" + std::string(number, static_cast<size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace test_support
