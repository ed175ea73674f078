// Scripted runs of the real program whose state hashes at fixed moments must match the
// ones committed in expected.txt: a refactoring that keeps the behaviour keeps them.
//
// The report's "state_hash" covers every active object's path and pose, the game's
// numbers and tail, the track and every stored setting; "state_hashes" gives the four
// parts apart, and a mismatch names the parts that moved.
//
// A deliberate change of behaviour: rewrite the file and say why in the commit message.
//   ZIGTAIL_UPDATE_HASHES=1 build/test_determinism
// The WebAssembly build against the same file (scripts/test does this):
//   ZIGTAIL_PROGRAM="node --no-experimental-fetch build-web/zigtail.js" build/test_determinism
//   git diff tests/determinism/expected.txt
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/settings_store.h"
#include "engine/state_hash.h"
#include "support/fresh_dir.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

const char* const kParts[] = {"objects", "game", "track", "settings"};

struct ScriptedRun {
  std::string script;  // under scripts/, without .txt
  double seconds;
  int gems = -1;       // a purse stored before the launch; -1: a fresh data folder
  std::string extra;   // more options
};

// Each on three seeds: the seed picks the track's variants and colours.
const ScriptedRun kRuns[] = {
    {"play", 22},
    {"crash_restart", 18},
    {"shop", 12, 500},
    {"reward", 24},
    {"bot", 300, -1, "--bot"},
};
const int kSeeds[] = {1, 2, 3};

struct Line {
  double time = 0;
  std::string total;
  std::map<std::string, std::string> parts;
};

struct Outcome {
  int exit_code = -1;
  std::string out;  // standard output and error
  std::vector<Line> lines;
};

fs::path Source() { return fs::path(ZT_SOURCE_DIR) / "tests" / "determinism"; }

// The game takes stored progress only when all three keys are there.
void StorePurse(const fs::path& dir, int gems) {
  auto s = SettingsStore::Open(dir.string(), nullptr);
  s->SetInt("BestScore", 0);
  s->SetInt("Gems", gems);
  s->SetInt("GamePlayedCount", 0);
  s->EndFrame();
  s->Flush();
}

Outcome Launch(const ScriptedRun& run, int seed, const fs::path& script) {
  fs::path dir = test::FreshDir("determinism", run.script + "-" + std::to_string(seed));
  if (run.gems >= 0) StorePurse(dir, run.gems);
  fs::path report = dir / "report.jsonl";
  std::ostringstream cmd;
  // ZIGTAIL_PROGRAM runs another build of the program instead (the WebAssembly one under
  // node): every build must give the same hashes.
  const char* program = std::getenv("ZIGTAIL_PROGRAM");
  if (program && *program) cmd << program;
  else cmd << ZT_BINARY_DIR << "/zigtail";
  cmd << " --headless --seconds " << run.seconds << " --seed " << seed
      << " --data-dir " << dir.string() << " --input " << script.string() << " --report " << report.string()
      << ' ' << run.extra << " 2>&1";
  Outcome o;
  FILE* p = popen(cmd.str().c_str(), "r");
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) o.out += buf.data();
  int status = p ? pclose(p) : -1;
  o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(report);
  std::string text;
  while (std::getline(in, text)) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.contains("state_hash")) {
      o.out += "unreadable report line: " + text + "\n";
      o.exit_code = -1;
      continue;
    }
    Line l;
    l.time = j["simulated_seconds"].get<double>();
    l.total = j["state_hash"].get<std::string>();
    for (const char* part : kParts) l.parts[part] = j["state_hashes"][part].get<std::string>();
    o.lines.push_back(std::move(l));
  }
  fs::remove_all(dir);
  return o;
}

std::string Key(const std::string& script, int seed, size_t index) {
  return script + " " + std::to_string(seed) + " " + std::to_string(index);
}

// One line a report: script seed index time total objects game track settings.
std::map<std::string, Line> ReadExpected() {
  std::map<std::string, Line> m;
  std::ifstream in(Source() / "expected.txt");
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream s(text);
    std::string script;
    int seed;
    size_t index;
    Line l;
    s >> script >> seed >> index >> l.time >> l.total;
    for (const char* part : kParts) s >> l.parts[part];
    if (s) m[Key(script, seed, index)] = l;
  }
  return m;
}

void WriteExpected(const std::vector<std::pair<std::string, Line>>& lines) {
  std::ofstream out(Source() / "expected.txt");
  out << "# The state hashes of tests/determinism's runs; rewritten by ZIGTAIL_UPDATE_HASHES=1.\n"
         "# script seed report time state_hash objects game track settings\n";
  char time[32];
  for (const auto& [key, l] : lines) {
    std::snprintf(time, sizeof time, "%.3f", l.time);
    out << key << ' ' << time << ' ' << l.total;
    for (const char* part : kParts) out << ' ' << l.parts.at(part);
    out << '\n';
  }
}

std::string Mismatch(const std::string& where, const Line& want, const Line& got) {
  std::ostringstream m;
  m << where << " at " << got.time << " s: state_hash " << got.total << ", expected " << want.total
    << " (from " << want.time << " s); differs in:";
  for (const char* part : kParts)
    if (want.parts.at(part) != got.parts.at(part))
      m << ' ' << part << " (" << got.parts.at(part) << ", expected " << want.parts.at(part) << ")";
  return m.str();
}

TEST(Determinism, ScriptedRunsKeepTheirStateHashes) {
  const char* update_env = std::getenv("ZIGTAIL_UPDATE_HASHES");
  const bool update = update_env && std::string(update_env) == "1";
  // The ad network and sign-in read these; the committed hashes are of the defaults.
  for (const char* v : {"ZIGTAIL_AD_LATENCY", "ZIGTAIL_AD_FILL_RATE", "ZIGTAIL_SIGN_IN"}) unsetenv(v);
  const auto expected = ReadExpected();
  std::vector<std::pair<std::string, Line>> seen;
  for (const ScriptedRun& run : kRuns) {
    for (int seed : kSeeds) {
      const std::string where = run.script + ".txt seed " + std::to_string(seed);
      Outcome o = Launch(run, seed, Source() / "scripts" / (run.script + ".txt"));
      ASSERT_EQ(o.exit_code, 0) << where << ":\n" << o.out;
      size_t want_count = 0;
      while (expected.count(Key(run.script, seed, want_count))) ++want_count;
      if (!update)
        EXPECT_EQ(o.lines.size(), want_count) << where << ": report lines, against expected.txt";
      for (size_t i = 0; i < o.lines.size(); ++i) {
        const std::string key = Key(run.script, seed, i);
        seen.emplace_back(key, o.lines[i]);
        if (update) continue;
        auto it = expected.find(key);
        if (it == expected.end()) continue;  // counted above
        if (it->second.total != o.lines[i].total)
          ADD_FAILURE() << Mismatch(where + ", report " + std::to_string(i), it->second, o.lines[i]);
      }
    }
  }
  if (update) {
    WriteExpected(seen);
    std::printf("rewrote %s with %zu hashes\n", (Source() / "expected.txt").c_str(), seen.size());
  }
}

// Writing a report reads the state; it must not change what happens next.
TEST(Determinism, ReportsLeaveTheRunAlone) {
  fs::path dir = test::FreshDir("determinism", "quiet");
  std::ifstream in(Source() / "scripts" / "bot.txt");
  std::ofstream quiet(dir / "quiet.txt");
  std::string text;
  while (std::getline(in, text))
    if (text.find("report") == std::string::npos) quiet << text << '\n';
  quiet.close();
  const ScriptedRun run{"bot-quiet", 300, -1, "--bot"};
  Outcome loud = Launch(run, 1, Source() / "scripts" / "bot.txt");
  Outcome silent = Launch(run, 1, dir / "quiet.txt");
  fs::remove_all(dir);
  ASSERT_EQ(loud.exit_code, 0) << loud.out;
  ASSERT_EQ(silent.exit_code, 0) << silent.out;
  ASSERT_EQ(silent.lines.size(), 1u) << "only the last line";
  EXPECT_EQ(silent.lines.back().total, loud.lines.back().total);
}

// The hash is FNV-1a fed least significant byte first: the same on every machine.
TEST(Determinism, HashIsFnv1aOverFixedBytes) {
  StateHasher a;
  a.Byte('a');
  EXPECT_EQ(HashHex(a.value()), "af63dc4c8601ec8c");
  StateHasher b, c;
  b.U32(0x01020304u);
  for (uint8_t byte : {4, 3, 2, 1}) c.Byte(byte);
  EXPECT_EQ(b.value(), c.value());
  StateHasher zero, negative_zero;
  zero.F32(0.0f);
  negative_zero.F32(-0.0f);
  EXPECT_EQ(zero.value(), negative_zero.value());
}

}  // namespace
}  // namespace zt
