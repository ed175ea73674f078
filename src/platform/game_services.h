#pragma once
// The game-services client (sign-in and a high-score leaderboard) as the game sees it,
// and the social-services interface it becomes the active provider of. A phone build
// puts the vendor's client here; the desktop and the tests use the local provider.
//
// Callbacks run on the frame thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zt::games {

/// What the client is asked for beyond sign-in. Every default enables nothing.
struct ClientConfiguration {
  bool saved_games = false;
  bool request_email = false;
  bool request_id_token = false;
  bool request_server_auth_code = false;
  bool hide_popups = false;
  std::string account_name;
  std::vector<std::string> scopes;
};

class ClientConfigurationBuilder {
 public:
  ClientConfigurationBuilder& EnableSavedGames() { config_.saved_games = true; return *this; }
  ClientConfigurationBuilder& RequestEmail() { config_.request_email = true; return *this; }
  ClientConfigurationBuilder& AddOauthScope(std::string scope) { config_.scopes.push_back(std::move(scope)); return *this; }
  ClientConfiguration Build() const { return config_; }

 private:
  ClientConfiguration config_;
};

/// The platform's social-services interface: whichever provider was activated last.
class SocialPlatform {
 public:
  virtual ~SocialPlatform() = default;
  /// Signs the local user in; `done` receives whether it worked.
  virtual void Authenticate(std::function<void(bool success)> done) = 0;
  virtual void ReportScore(int64_t score, std::string_view leaderboard_id, std::function<void(bool success)> done) = 0;
  /// The provider's own leaderboard screen, of every leaderboard of the game.
  virtual void ShowLeaderboardUI() = 0;
};

class Social {
 public:
  /// The active provider, or null while none was activated.
  static SocialPlatform* Active() { return active(); }
  static void SetActive(SocialPlatform* provider) { active() = provider; }

 private:
  static SocialPlatform*& active() {
    static SocialPlatform* p = nullptr;
    return p;
  }
};

/// The provider's client, which the program hands to the engine.
class GameServicesClient {
 public:
  virtual ~GameServicesClient() = default;
  /// A repeated initialisation is ignored.
  virtual void InitializeInstance(const ClientConfiguration& config) = 0;
  /// Makes this client the active provider of Social.
  virtual void Activate() = 0;
};

}  // namespace zt::games
