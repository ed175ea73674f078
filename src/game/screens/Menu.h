#pragma once
// The main menu with its car-shop and settings panels, and the start gate: Play
// closes the menu and, after carStartTime seconds, raises `start`.
#include "platform/animation.h"
#include "platform/component.h"

namespace zt {

class Menu : public Component {
 public:
  GameObject* MenuPanel = nullptr;
  GameObject* CarShopPanel = nullptr;
  GameObject* SettingsPanel = nullptr;
  GameObject* scoreText = nullptr;
  GameObject* carShop = nullptr;
  GameObject* MainMenu = nullptr;
  GameObject* SettingsIcon = nullptr;
  GameObject* AdManager = nullptr;
  int start = 0;
  bool menuIsActive = false;
  float carStartTime = 0;
  Animator* anim = nullptr;
  Animator* CarShopAnimator = nullptr;
  Animator* SettingsAnimator = nullptr;

  void OnCreate() override;
  void OnFrame() override;

  void PlayGame();
  void openCarShop();
  void closeCarShop();
  void OpenCloseSettings();
  void CloseSettings();
  void OpenIg();
  void OpenMenu();
  void CloseMenu();

  bool settingsIsOpened() const { return settingsOpened; }
  static void Describe(TypeBuilder<Menu>& t);

 private:
  class AdManager* Ads() const;
  Routine StartGame();
  Routine closeShop();
  Routine closeSettings();
  bool settingsOpened = false;
  // Grow at every opening: a close's pending hide that sees a reopen since it began
  // leaves the panel up.
  int shopOpenings = 0;
  int settingsOpenings = 0;
};

}  // namespace zt
