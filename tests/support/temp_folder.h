// A scratch folder of a test's own in the system's temporary folder, on every platform.
#pragma once

#include <string>

class ZuTempFolder {
public:
    // Makes a new folder whose name starts with prefix; path() is empty when none could be made.
    explicit ZuTempFolder(const std::string& prefix);
    // Removes the folder and everything in it.
    ~ZuTempFolder();
    ZuTempFolder(const ZuTempFolder&) = delete;
    ZuTempFolder& operator=(const ZuTempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of a file of that name inside the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
