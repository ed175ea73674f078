#pragma once
// The run's state hash for the report: the scene's objects and the stored settings (the
// engine's part) with the game's numbers, the tail and the track, each hashed apart so a
// changed hash tells where to look.
#include <nlohmann/json.hpp>

namespace zt {

class Runtime;

/// {"state_hash": total, "state_hashes": {"objects", "game", "track", "settings"}},
/// sixteen hex digits each.
nlohmann::json StateHashes(Runtime& runtime);

}  // namespace zt
