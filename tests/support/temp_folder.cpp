// A scratch folder of a test's own: a fresh name under the temporary folder, removed with its contents.
#include "support/temp_folder.h"

#include <filesystem>
#include <random>
#include <system_error>

ZuTempFolder::ZuTempFolder(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::random_device seed;
    std::mt19937_64 names(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / (prefix + std::to_string(names() % 1000000000u));
        // create_directory is false when the name exists already: then another name is tried.
        if (std::filesystem::create_directory(candidate, error) && !error) {
            path_ = candidate.generic_string();
            return;
        }
    }
}

ZuTempFolder::~ZuTempFolder() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}
