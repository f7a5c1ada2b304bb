/*
 * Forks a child to run the probe and polls for its exit every 5 ms, so that only an exit status
 * comes back to the parent.
 */
#include "os/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

int os_run_probe(int (*probe)(), int timeout_ms) {
    // Text still buffered here would be copied into the child by fork(), and a flush there would
    // print it a second time.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        _exit(probe() & 0xFF);  // no clean-up: the parent's state is not the child's to tear down
    }
    int status = 0;
    for (int waited_ms = 0; waited_ms < timeout_ms; waited_ms += 5) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    // Reaps the killed child, which would otherwise stay behind as a zombie.
    waitpid(pid, &status, 0);
    return -1;
}
