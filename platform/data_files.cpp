// Platform layer: the places the program tries for its data files.
#include "platform/data_files.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kTextureFile = "QM_VOLK.bmp";

std::vector<std::string>& texturePlaces() {
    static std::vector<std::string> places{kTextureFile};
    return places;
}

// The path made absolute and lexically normal, to compare places; the path itself when that fails.
std::filesystem::path comparable(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

}  // namespace

std::vector<std::string> ZuDataFilePlaces(const std::string& fileName, const std::string& executableFolder,
                                          const std::string& installedFromExecutable,
                                          const std::string& installedFolder) {
    namespace fs = std::filesystem;
    // Names are UTF-8 throughout, as the command line gives them.
    const fs::path file = fs::u8path(fileName);
    std::vector<fs::path> candidates{fs::path(".") / file};
    if (!executableFolder.empty()) {
        candidates.push_back(fs::u8path(executableFolder) / file);
        if (!installedFromExecutable.empty()) {
            candidates.push_back(fs::u8path(executableFolder) / fs::u8path(installedFromExecutable) / file);
        }
    }
    if (!installedFolder.empty()) candidates.push_back(fs::u8path(installedFolder) / file);

    std::vector<std::string> places;
    std::vector<fs::path> seen;
    for (const fs::path& candidate : candidates) {
        const fs::path key = comparable(candidate);
        bool repeated = false;
        for (const fs::path& earlier : seen) repeated = repeated || earlier == key;
        if (repeated) continue;
        seen.push_back(key);
        // The working folder's place keeps its "./", so a message shows where it was looked for.
        places.push_back(candidate == candidates.front() ? candidate.u8string() : candidate.lexically_normal().u8string());
    }
    return places;
}

void ZuSetTexturePlaces(std::vector<std::string> places) { texturePlaces() = std::move(places); }

const std::vector<std::string>& ZuTexturePlaces() { return texturePlaces(); }
