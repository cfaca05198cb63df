// A private virtual X server for the tests that drive real windows.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ZuXvfbServer {
public:
    ZuXvfbServer() = default;
    ~ZuXvfbServer() { stop(); }
    ZuXvfbServer(const ZuXvfbServer&) = delete;
    ZuXvfbServer& operator=(const ZuXvfbServer&) = delete;

    // True when an Xvfb program is on the PATH.
    static bool available();

    // Starts Xvfb on a free display number with one screen of the given size and depth and any extra
    // arguments (e.g. "-extension", "MIT-SHM"); false with the reason in why when it does not come up.
    bool start(int width, int height, int depth, const std::vector<std::string>& extra, std::string* why);
    // Kills the server (a stopped one too) and waits for it; nothing when it is not running.
    void stop();

    bool running() const { return pid_ > 0; }
    const std::string& display() const { return display_; }  // ":N"
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};
