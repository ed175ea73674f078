#pragma once
namespace zt {
class Registry;
/// Registers every component type of the game, so scene files can name them.
void RegisterGameComponents(Registry& registry);
}  // namespace zt
