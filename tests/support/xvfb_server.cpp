// A private virtual X server for the tests that drive real windows.
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// Runs Xvfb as a child process and learns its display number through a pipe. The PATH search here
// only answers whether the program can be found; start leaves the real lookup to execvp in the
// forked child, while the parent waits for the number and stores it as the display name. The
// child's pid links start and stop: while it is positive, there is a process to signal and reap.
bool ZuXvfbServer::available() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= dirs.size()) {
        size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(begin, end - begin) + "/Xvfb";
        if (end > begin && access(candidate.c_str(), X_OK) == 0) return true;
        begin = end + 1;
    }
    return false;
}

bool ZuXvfbServer::start(int width, int height, int depth, const std::vector<std::string>& extra,
                         std::string* why) {
    // A server from an earlier start is ended first, or its pid would be overwritten and never
    // reaped.
    stop();
    int fds[2];
    if (pipe(fds) != 0) {
        *why = "pipe failed";
        return false;
    }
    // The server picks a free display number and writes it to the pipe once it accepts connections,
    // so parallel tests never race for a number.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                     "-nolisten", "tcp", "-noreset"};
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        *why = "fork failed";
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        // Reached only when execvp fails. Exiting closes the child's write end, so the parent
        // reads end of file and gives up early instead of waiting out the deadline.
        _exit(127);
    }
    // The parent's copy has to go, or end of file would never come while it stayed open.
    close(fds[1]);
    pid_ = pid;

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The digits may arrive in several pieces, so reading goes on until the newline, with one
    // deadline for all of them.
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, size_t(n));
    }
    close(fds[0]);
    const size_t end = number.find('\n');
    if (end == std::string::npos || end == 0) {
        stop();
        *why = "Xvfb did not report a display";
        return false;
    }
    display_ = ":" + number.substr(0, end);
    return true;
}

void ZuXvfbServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT);  // a stopped server takes the signal once it goes on
    // The server can take a terminating signal just before it sleeps and then sleep out its whole timeout
    // (minutes); after a few seconds it is killed.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    display_.clear();
}
