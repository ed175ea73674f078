#pragma once
// The bot: steers like a careful player, by holding and releasing the screen only.
namespace zt {

class Scene;
class Session;

class Bot {
 public:
  /// Decides, once per frame, whether the screen should be held.
  void Frame(Scene& scene, Session& session);

 private:
  bool holding_ = false;
};

}  // namespace zt
