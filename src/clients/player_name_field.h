#pragma once
// The settings panel's leaderboard name: mirrors the name the server knows into a text
// field, sends what the player types there to the server, and shows the server's answer.
// Without a server (the local provider) the field is greyed and says so.
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"

namespace zt {

class OnlineGameServices;
class TextField;

class PlayerNameField : public Component {
 public:
  GameObject* Field = nullptr;   // carries the TextField, its Image and the button that edits it
  // TextLabels, one a line: what the server said, or why the name cannot change. A line
  // holds some 30 characters, what fits the narrowest phone at the smallest text size.
  std::vector<GameObject*> Status;

  ~PlayerNameField() override;
  void OnStart() override;
  void OnFrame() override;
  /// The panel closed: what the server last said is not shown again next time.
  void OnDisable() override;
  /// The field's button: starts editing when the name can change now.
  void EditName();
  /// A rename is on its way to the server.
  bool saving() const { return saving_; }
  static void Describe(TypeBuilder<PlayerNameField>& t);

 private:
  OnlineGameServices* Online();
  void Submit(const std::string& name);
  void Look(bool usable);
  void SetStatus(const std::string& line);

  const void* seen_services_ = nullptr;
  OnlineGameServices* online_ = nullptr;
  bool saving_ = false;
  std::string status_;
  // The answer to a rename may come after this component is gone (Home reloads the scene).
  std::shared_ptr<PlayerNameField*> self_ = std::make_shared<PlayerNameField*>(this);
};

}  // namespace zt
