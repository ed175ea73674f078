#pragma once
// The game online: the server's client in place of the local provider, each run's seed
// from it, and each run's touches kept so a new best can be sent with its replay.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/run_input_log.h"
#include "clients/online_game_services.h"

namespace zt {

class Runtime;
class LocalGameServices;

class OnlineLink {
 public:
  /// Throws UsageError for a URL the client cannot use.
  OnlineLink(Runtime& runtime, LocalGameServices& local, const std::string& url, const std::string& data_dir,
             const std::string& assets_dir, bool headless);
  ~OnlineLink();
  OnlineGameServices& client() { return *client_; }
  void AfterFrame(bool bot_on);

 private:
  Runtime& runtime_;
  RunInputLog runs_;
  std::unique_ptr<OnlineGameServices> client_;
};

}  // namespace zt
