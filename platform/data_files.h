// Platform layer: where the program looks for the files it reads, handed from the process entry to the app.
#pragma once

#include <string>
#include <vector>

// The places to try for a data file, in order: the working folder, the executable's folder, the share folder
// beside it (installedFromExecutable, relative to the executable's folder) and the installed share folder.
// Empty folders are left out, and so is a place that names the same path as one before it.
std::vector<std::string> ZuDataFilePlaces(const std::string& fileName, const std::string& executableFolder,
                                          const std::string& installedFromExecutable,
                                          const std::string& installedFolder);

// The places the demo tries for its texture, in order, as the entry set them; until then the texture's file
// name alone, read in the working folder.
void ZuSetTexturePlaces(std::vector<std::string> places);
const std::vector<std::string>& ZuTexturePlaces();
