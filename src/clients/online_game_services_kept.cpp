// What the online client keeps in the data folder: its account (the player's alone) and
// the results the server has not acknowledged yet, one file each.
#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "clients/online_game_services_state.h"
#include "clients/private_files.h"

namespace zt {

namespace fs = std::filesystem;
using nlohmann::json;
using State = OnlineGameServices::State;

namespace {
constexpr const char* kAccountFile = "online_account.json";
constexpr const char* kPendingDir = "pending_results";
}  // namespace

// The constructor calls this before it starts the worker, so the fields are filled without taking
// m.
void State::LoadKept() {
  if (settings.data_dir.empty()) return;
  std::error_code ec;
  if (auto text = ReadFile(Dir() / kAccountFile)) {
    json j = json::parse(*text, nullptr, false);
    if (j.is_object() && j.contains(settings.url) && j[settings.url].is_object()) {
      const json& a = j[settings.url];
      // A missing or mistyped field falls back to null and fails is_string, so a damaged account
      // is skipped without an exception. The id and the secret are taken together or not at all.
      if (a.value("player_id", json()).is_string() && a.value("secret", json()).is_string() &&
          SafeId(a["player_id"])) {
        player_id = a["player_id"];
        secret = a["secret"];
        if (a.value("name", json()).is_string()) name = a["name"];
      }
    }
  }
  std::vector<fs::path> files;
  // A folder that does not exist sets ec, and the loop ends with no files.
  for (fs::directory_iterator it(Dir() / kPendingDir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json") files.push_back(it->path());
  // Directory order is unspecified; sorting by path queues the results in the same order at each
  // launch.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    auto text = ReadFile(f);
    json j = text ? json::parse(*text, nullptr, false) : json();
    // The file name carries the run id, as StoreNew writes it. A file that does not parse or has
    // an unfit name is left on disk and not queued.
    std::string id = f.stem().string();
    if (!j.is_object() || !SafeId(id)) continue;
    pending.push_back({id, *text});
  }
}

void State::SaveAccount() {
  if (settings.data_dir.empty()) return;
  json mine;
  {
    // Copied under one lock so the three belong together; the file work then runs without holding
    // up the frame. Callers must not hold m.
    std::lock_guard lock(m);
    mine = {{"player_id", player_id}, {"secret", secret}, {"name", name}};
  }
  // One file for every server this device has played on, the others kept as they are.
  json j = json::object();
  if (auto text = ReadFile(Dir() / kAccountFile)) {
    json old = json::parse(*text, nullptr, false);
    if (old.is_object()) j = old;
  }
  j[settings.url] = mine;
  std::error_code ec;
  fs::create_directories(Dir(), ec);
  // With replace, a name holding bad UTF-8 is written with substitute characters, where dump would
  // otherwise throw.
  if (!WritePrivate(Dir() / kAccountFile, j.dump(-1, ' ', false, json::error_handler_t::replace)))
    Log("The online account could not be stored; it lasts this launch only");
  Changed();
}

void State::Changed() {
  std::lock_guard lock(m);
  ++kept_changes;
}

void State::StoreNew() {
  std::vector<Pending> fresh;
  {
    std::lock_guard lock(m);
    for (Pending& p : pending)
      if (!p.stored) {
        p.stored = true;  // claimed: written once, by whoever claims it
        fresh.push_back(p);
      }
  }
  // Without a folder the results are still marked as claimed, so later calls do not gather them
  // again.
  if (settings.data_dir.empty()) return;
  for (const Pending& p : fresh) {
    std::error_code ec;
    fs::create_directories(Dir() / kPendingDir, ec);
    if (!WritePrivate(Dir() / kPendingDir / (p.run_id + ".json"), p.body))
      Log("The run's result could not be kept on disk; it is sent from memory");
  }
  if (!fresh.empty()) Changed();
}

void State::Forget(const std::string& run_id) {
  std::error_code ec;
  // If the file stayed, the next launch would load the result and send it again.
  if (!settings.data_dir.empty()) fs::remove(Dir() / kPendingDir / (run_id + ".json"), ec);
  std::lock_guard lock(m);
  ++kept_changes;
  pending.erase(std::remove_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.run_id == run_id; }),
                pending.end());
}

void State::Log(const std::string& line) {
  std::lock_guard lock(m);
  if (gone || !log) return;
  // While stopping, the line goes straight to the log and not through the frame's queue. m is held
  // here, so the log function must not call back into this client.
  if (stop) log(line);
  else if (post) post([fn = log, line] { fn(line); });
}

void State::Post(std::function<void()> fn) {
  std::lock_guard lock(m);
  // Once stop is set the callback is dropped, so a caller's done may never come. Callers release m
  // first, as Authenticate does.
  if (!stop && !gone && post) post(std::move(fn));
}

}  // namespace zt
