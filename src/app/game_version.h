#pragma once
// The game's version as a server of proven scores sees it: the project's version and a
// short hash of the files that decide how a run plays (the scene and the templates).
// The game and the server compute it the same way from their asset folders.
#include <string>

namespace zt {

/// "0.1-3f9a0c1e2b4d"; throws std::runtime_error when the folder has no scene.
std::string GameVersion(const std::string& assets_dir);

}  // namespace zt
