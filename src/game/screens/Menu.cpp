/*
 * Drives the main menu: plays the panels' opening and closing animations and turns Play into an
 * increment of the public `start` counter. OnCreate looks the animators up first, then brings up
 * the menu with the shop and settings hidden. PlayGame closes the menu and leaves the rest to the
 * StartGame routine. Closing the shop or the settings also runs a routine, which hides the panel
 * once its animation has had time to play.
 */
#include "game/screens/Menu.h"

#include <climits>

#include "game/services/AdManager.h"

namespace zt {

void Menu::Describe(TypeBuilder<Menu>& t) {
  t.Field("MenuPanel", &Menu::MenuPanel)
      .Field("CarShopPanel", &Menu::CarShopPanel)
      .Needs<Animator>()
      .Field("SettingsPanel", &Menu::SettingsPanel)
      .Needs<Animator>()
      .Field("scoreText", &Menu::scoreText)
      .Required()
      .Field("carShop", &Menu::carShop)
      .Required()
      .Field("MainMenu", &Menu::MainMenu)
      .Required()
      .Field("SettingsIcon", &Menu::SettingsIcon)
      .Field("AdManager", &Menu::AdManager)
      .Needs<class AdManager>()
      .Field("start", &Menu::start)
      .Range(0, INT_MAX)
      .Field("menuIsActive", &Menu::menuIsActive)
      .Field("carStartTime", &Menu::carStartTime)
      .Range(0, 60)
      .Field("anim", &Menu::anim)
      .Field("CarShopAnimator", &Menu::CarShopAnimator)
      .Field("SettingsAnimator", &Menu::SettingsAnimator)
      .Operation("PlayGame", &Menu::PlayGame)
      .Operation("openCarShop", &Menu::openCarShop)
      .Operation("closeCarShop", &Menu::closeCarShop)
      .Operation("OpenCloseSettings", &Menu::OpenCloseSettings)
      .Operation("CloseSettings", &Menu::CloseSettings)
      .Operation("OpenIg", &Menu::OpenIg)
      .Operation("OpenMenu", &Menu::OpenMenu)
      .Operation("CloseMenu", &Menu::CloseMenu)
      .Check([](Menu& m) -> std::string {
        if (m.MenuPanel && !m.MenuPanel->GetComponent<Animator>()) return "MenuPanel needs an Animator";
        return {};
      });
}

class AdManager* Menu::Ads() const { return AdManager->GetComponent<class AdManager>(); }

void Menu::OnCreate() {
  scoreText->SetActive(false);
  anim = MenuPanel ? MenuPanel->GetComponent<Animator>() : nullptr;
  CarShopAnimator = CarShopPanel->GetComponent<Animator>();
  SettingsAnimator = SettingsPanel->GetComponent<Animator>();
  // Needs `anim` from above. Without a MenuPanel it returns early, so menuIsActive is set again
  // below.
  OpenMenu();
  MainMenu->SetActive(true);
  menuIsActive = true;
  carShop->SetActive(false);
  SettingsPanel->SetActive(false);
}

void Menu::OnFrame() {
  // Repeated each frame because a banner that finishes loading shows itself through AdManager's
  // load handler, even while the menu is up.
  if (menuIsActive) Ads()->Hide_Banner();
}

void Menu::OpenMenu() {
  if (!MenuPanel) return;
  anim->Play("mainmenu");
  menuIsActive = true;
}

void Menu::CloseMenu() {
  if (!MenuPanel) return;
  anim->Play("closemenu");
  menuIsActive = false;
}

void Menu::PlayGame() {
  SettingsPanel->SetActive(false);
  CloseMenu();
  StartRoutine(StartGame());
}

Routine Menu::StartGame() {
  co_await Seconds(carStartTime);
  // CloseMenu leaves this flag alone when there is no MenuPanel. Were it still true, OnFrame would
  // hide the banner shown below.
  menuIsActive = false;
  start = start + 1;
  scoreText->SetActive(true);
  Ads()->Display_Banner();
}

void Menu::openCarShop() {
  ++shopOpenings;
  carShop->SetActive(true);
  SettingsPanel->SetActive(false);
  CarShopAnimator->Play("CarShopOpen");
  Ads()->Hide_Banner();
}

Routine Menu::closeShop() {
  // Kept in the routine's own frame across the wait: a close begun at count 1 that finds 2 after
  // 1.5 s knows the shop was reopened.
  const int openings = shopOpenings;
  co_await Seconds(1.5f);
  // Reopened meanwhile: the player is looking at it.
  if (openings == shopOpenings) carShop->SetActive(false);
}

void Menu::closeCarShop() {
  StartRoutine(closeShop());
  CarShopAnimator->Play("CarShopClose");
}

Routine Menu::closeSettings() {
  const int openings = settingsOpenings;
  co_await Seconds(1.0f);
  if (openings == settingsOpenings) SettingsPanel->SetActive(false);
}

void Menu::OpenCloseSettings() {
  // The flag flips at once, though the panel stays active for another second. A press within that
  // second therefore opens it again, and the raised counter cancels the pending hide.
  if (settingsOpened) {
    settingsOpened = false;
    StartRoutine(closeSettings());
    SettingsAnimator->Play("settings_close");
  } else {
    ++settingsOpenings;
    SettingsPanel->SetActive(true);
    SettingsAnimator->Play("settings_open");
    settingsOpened = true;
  }
}

void Menu::CloseSettings() { SettingsPanel->SetActive(false); }

void Menu::OpenIg() {
  // Only a web address leaves the game, and never through a shell.
  std::string_view url = SceneSetting("social_url");
  std::string_view rest = url.starts_with("https://") ? url.substr(8) : url.starts_with("http://") ? url.substr(7) : "";
  // A host, and no blank or control character that a launcher could split the address at.
  bool plain = !rest.empty() && rest[0] != '/';
  // The cast keeps bytes above 0x7f from turning negative, and so being refused, where char is
  // signed.
  for (char c : url) plain &= static_cast<unsigned char>(c) > 0x20 && c != 0x7f;
  if (plain) {
    OpenURL(url);
  } else {
    Log("OpenIg: the social page setting is not an http or https address; nothing opened");
  }
}

}  // namespace zt
