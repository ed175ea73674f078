#pragma once
// The online client's shared state and its worker (private to the client's files).
#include "clients/online_game_services.h"

#include "clients/private_files.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

namespace zt {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

constexpr const char* kAccountFile = "online_account.json";
constexpr const char* kPendingDir = "pending_results";

std::string ErrorOf(const HttpAnswer& a) {
  if (a.status == 0) return a.error.empty() ? "no answer" : a.error;
  json j = json::parse(a.body, nullptr, false);
  std::string why = j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>()
                                                                                  : "status " + std::to_string(a.status);
  if (why.size() > 200) why.resize(200);
  return why;
}

}  // namespace

struct OnlineGameServices::State {
  OnlineGameServicesSettings settings;
  std::unique_ptr<HttpTransport> transport;
  PostFn post;
  LogFn log;

  std::mutex m;
  std::condition_variable cv;
  bool stop = false;
  bool worker_done = false;
  Clock::time_point deadline;  // at exit: the end of the 2 s
  // Sign-in
  bool want_sign_in = true;
  std::vector<std::function<void(bool)>> sign_in_waiters;
  std::string player_id, secret, token;
  // Seeds
  bool seed_busy = true;  // asked at once, so the first run can have one
  std::optional<std::pair<std::string, uint64_t>> ready_seed;
  std::string current_run;  // the run being driven, when it has the server's seed
  // Results
  struct Pending {
    std::string run_id;
    std::string body;
    bool tried = false;
    bool stored = true;  // in the data folder (a new one is written by the worker, off the frame)
  };
  std::deque<Pending> pending;
  Clock::time_point next_retry{};
  double backoff = 0;
  std::optional<int64_t> rank;
  bool want_board = false;
  Board board;
  ReplayDownload replay;
  std::string name;

  fs::path Dir() const { return settings.data_dir; }

  bool gone = false;  // the client has given up on the worker at exit

  // Log lines reach the frame thread through its queue; at exit that thread waits in the
  // client's destructor, so they go straight to the log until it gives up on the worker.
  void Log(const std::string& line) {
    std::lock_guard lock(m);
    if (gone || !log) return;
    if (stop) log(line);
    else if (post) post([fn = log, line] { fn(line); });
  }
  void Post(std::function<void()> fn) {
    if (!stop && post) post(std::move(fn));
  }

  void LoadKept() {
    if (settings.data_dir.empty()) return;
    std::error_code ec;
    if (auto text = ReadFile(Dir() / kAccountFile)) {
      json j = json::parse(*text, nullptr, false);
      if (j.is_object() && j.contains(settings.url) && j[settings.url].is_object()) {
        const json& a = j[settings.url];
        if (a.value("player_id", json()).is_string() && a.value("secret", json()).is_string()) {
          player_id = a["player_id"];
          secret = a["secret"];
        }
      }
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(Dir() / kPendingDir, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".json") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      auto text = ReadFile(f);
      json j = text ? json::parse(*text, nullptr, false) : json();
      std::string id = f.stem().string();
      if (!j.is_object() || !SafeId(id)) continue;
      pending.push_back({id, *text});
    }
  }

  void SaveAccount(const std::string& name) {
    if (settings.data_dir.empty()) return;
    json j = json::object();
    if (auto text = ReadFile(Dir() / kAccountFile)) {
      json old = json::parse(*text, nullptr, false);
      if (old.is_object()) j = old;
    }
    j[settings.url] = {{"player_id", player_id}, {"secret", secret}, {"name", name}};
    std::error_code ec;
    fs::create_directories(Dir(), ec);
    if (!WritePrivate(Dir() / kAccountFile, j.dump()))
      Log("The online account could not be stored; it lasts this launch only");
  }

  // Returns whether there is a token now.
  bool SignIn() {
    if (player_id.empty()) {
      std::random_device rd;
      const std::string name = "Driver " + std::to_string(1000 + rd() % 9000);
      HttpAnswer a = transport->Send("POST", "/v1/players", json{{"name", name}}.dump(), "");
      json j = json::parse(a.body, nullptr, false);
      if (a.status != 201 || !j.is_object() || !j.value("player_id", json()).is_string() ||
          !j.value("secret", json()).is_string()) {
        last_error = ErrorOf(a);
        return false;
      }
      player_id = j["player_id"];  // the worker's own: only it reads them
      secret = j["secret"];
      SaveAccount(name);
    }
    HttpAnswer a = transport->Send("POST", "/v1/sessions", json{{"player_id", player_id}, {"secret", secret}}.dump(), "");
    if (a.status == 401) {
      // This server does not know the stored player (a new database): start afresh.
      Log("The server does not know this device's player; a new one is made");
      player_id.clear();
      secret.clear();
      return SignIn();
    }
    json j = json::parse(a.body, nullptr, false);
    if (a.status != 200 || !j.is_object() || !j.value("token", json()).is_string()) {
      last_error = ErrorOf(a);
      return false;
    }
    std::lock_guard lock(m);
    token = j["token"];
    return true;
  }
  std::string last_error;

  void FetchSeed() {
    HttpAnswer a = transport->Send("POST", "/v1/runs", "{}", token);
    json j = json::parse(a.body, nullptr, false);
    std::lock_guard lock(m);
    if (a.status == 401) token.clear();
    if (a.status == 201 && j.is_object() && j.value("run_id", json()).is_string() &&
        j.value("seed", json()).is_number_unsigned() && SafeId(j["run_id"]))
      ready_seed = std::make_pair(j["run_id"].get<std::string>(), j["seed"].get<uint64_t>());
  }

  void FetchRank() {
    HttpAnswer a = transport->Send("GET", "/v1/leaderboards/all_time/around/" + player_id + "?n=0", "", token);
    json j = json::parse(a.body, nullptr, false);
    std::lock_guard lock(m);
    if (a.status == 200 && j.is_object() && j.contains("rank"))
      rank = j["rank"].is_number_integer() ? std::optional<int64_t>(j["rank"].get<int64_t>()) : std::nullopt;
  }

  // Writes the results not yet on disk; called without the lock.
  void StoreNew() {
    std::vector<Pending> fresh;
    {
      std::lock_guard lock(m);
      for (Pending& p : pending)
        if (!p.stored) {
          p.stored = true;  // claimed: written once, by whoever claims it
          fresh.push_back(p);
        }
    }
    if (settings.data_dir.empty()) return;
    for (const Pending& p : fresh) {
      std::error_code ec;
      fs::create_directories(Dir() / kPendingDir, ec);
      if (!WritePrivate(Dir() / kPendingDir / (p.run_id + ".json"), p.body))
        Log("The run's result could not be kept on disk; it is sent from memory");
    }
  }

  void FetchBoard() {
    auto rows = [](const json& j, const std::string& me, std::vector<BoardRow>& out) {
      if (!j.is_object() || !j.contains("entries") || !j["entries"].is_array()) return false;
      for (const json& e : j["entries"]) {
        if (!e.is_object() || !e.value("rank", json()).is_number_integer() || !e.value("score", json()).is_number_integer())
          continue;
        BoardRow r;
        r.rank = e["rank"];
        r.score = e["score"];
        r.name = e.value("name", json()).is_string() ? e["name"].get<std::string>() : "?";
        if (r.name.size() > 96) r.name.resize(96);
        if (e.value("run_id", json()).is_string() && SafeId(e["run_id"])) r.run_id = e["run_id"];
        r.mine = !me.empty() && e.value("player_id", json()) == json(me);
        out.push_back(std::move(r));
      }
      return true;
    };
    std::vector<BoardRow> top, around;
    BoardKind kind;
    {
      std::lock_guard lock(m);
      kind = board.kind;
    }
    const std::string path = std::string("/v1/leaderboards/") + (kind == BoardKind::kWeekly ? "weekly" : "all_time");
    HttpAnswer a = transport->Send("GET", path + "?limit=10", "", "");
    bool ok = a.status == 200 && rows(json::parse(a.body, nullptr, false), "", top);
    std::optional<int64_t> my_rank;
    if (ok && !player_id.empty()) {
      HttpAnswer b = transport->Send("GET", path + "/around/" + player_id + "?n=1", "", "");
      json j = json::parse(b.body, nullptr, false);
      if (b.status == 200 && j.is_object()) {
        if (j.value("rank", json()).is_number_integer()) my_rank = j["rank"].get<int64_t>();
        rows(j, "", around);
      }
    }
    std::lock_guard lock(m);
    board.rows.clear();
    if (ok) {
      if (my_rank && kind == BoardKind::kAllTime) rank = my_rank;
      for (BoardRow& r : top) {
        r.mine = my_rank && r.rank == *my_rank;
        board.rows.push_back(r);
      }
      for (BoardRow& r : around) {
        if (r.rank <= 10) continue;  // already among the top
        r.mine = my_rank && r.rank == *my_rank;
        board.rows.push_back(r);
      }
    }
    board.status = ok ? Board::kOnline : Board::kOffline;
    ++board.version;
    cv.notify_all();
  }

  void Forget(const std::string& run_id) {
    std::error_code ec;
    if (!settings.data_dir.empty()) fs::remove(Dir() / kPendingDir / (run_id + ".json"), ec);
    std::lock_guard lock(m);
    pending.erase(std::remove_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.run_id == run_id; }),
                  pending.end());
  }

  // One kept result; false when the server could not take it now.
  bool Send(const Pending& p) {
    HttpAnswer a = transport->Send("POST", "/v1/runs/" + p.run_id + "/result", p.body, token);
    if (a.status == 200) {
      json j = json::parse(a.body, nullptr, false);
      {
        std::lock_guard lock(m);
        if (j.is_object() && j.value("rank", json()).is_number_integer()) rank = j["rank"].get<int64_t>();
      }
      Log("The server verified the run's score" + (rank ? ": all-time rank " + std::to_string(*rank) : std::string()));
      Forget(p.run_id);
      return true;
    }
    if (a.status == 401) {
      std::lock_guard lock(m);
      token.clear();
      return false;
    }
    if (a.status == 400 || a.status == 404 || a.status == 409 || a.status == 413 || a.status == 422) {
      Log("The server refused the run's result: " + ErrorOf(a));
      Forget(p.run_id);
      return true;
    }
    return false;  // no answer, busy or unavailable: kept for later
  }

  void Run() {
    std::unique_lock lock(m);
    for (;;) {
      const bool exiting = stop;
      if (exiting && (Clock::now() >= deadline || std::none_of(pending.begin(), pending.end(),
                                                               [](const Pending& p) { return !p.tried; })))
        break;
      const bool results_due = !pending.empty() && (Clock::now() >= next_retry ||
                                                    std::any_of(pending.begin(), pending.end(),
                                                                [](const Pending& p) { return !p.tried; }));
      const bool work = want_sign_in || seed_busy || results_due || (want_board && !exiting);
      if (!work) {
        if (pending.empty()) cv.wait(lock);
        else cv.wait_until(lock, next_retry);
        continue;
      }
      const bool sign_in = want_sign_in || token.empty();
      const bool seed = seed_busy && !exiting;
      const bool fetch_board = want_board && !exiting;
      want_sign_in = false;
      want_board = false;
      lock.unlock();
      bool ok = !token.empty();
      if (sign_in) {
        ok = SignIn();
        if (!exiting) Log(ok ? "Signed in to the leaderboard server" : "Unable to sign in to the leaderboard server: " + last_error);
        if (ok && !exiting) FetchRank();
      }
      std::vector<std::function<void(bool)>> waiters;
      {
        std::lock_guard g(m);
        waiters.swap(sign_in_waiters);
      }
      for (auto& w : waiters) Post([w, ok] { w(ok); });
      if (seed && ok) FetchSeed();
      lock.lock();
      if (seed) {
        seed_busy = false;
        cv.notify_all();
      }
      if (!ok) {
        // Nothing more can go now: keep the results, and try again later.
        lock.unlock();
        StoreNew();
        if (fetch_board) FetchBoard();  // public: it may answer when sign-in did not
        lock.lock();
        for (Pending& p : pending) p.tried = true;
        if (!pending.empty()) Backoff();
        if (exiting) break;
        continue;
      }
      if (results_due || exiting) {
        std::vector<Pending> batch(pending.begin(), pending.end());
        lock.unlock();
        StoreNew();
        bool all = true;
        for (const Pending& p : batch) {
          if (!Send(p)) {
            all = false;
            break;
          }
        }
        lock.lock();
        for (Pending& p : pending) p.tried = true;
        if (all) backoff = 0;
        else Backoff();
      }
      if (fetch_board) {  // after the results, so a new best is on it
        lock.unlock();
        FetchBoard();
        lock.lock();
      }
    }
    worker_done = true;
    cv.notify_all();
  }

  void Backoff() {
    backoff = std::min(backoff <= 0 ? 1.0 : backoff * 2, 300.0);
    next_retry = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(backoff * 1000));
  }
};

}  // namespace zt
