#include "app/input_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/compat.h"

namespace zt {

namespace {

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

bool Number(std::string_view s, double& out) {
  if (s.empty()) return false;
  auto res = FromChars(s.data(), s.data() + s.size(), out);
  return res.ec == std::errc() && res.ptr == s.data() + s.size() && std::isfinite(out);
}

bool StartsNumber(std::string_view w) {
  return !w.empty() && (w[0] == '+' || w[0] == '.' || (w[0] >= '0' && w[0] <= '9'));
}

}  // namespace

std::vector<ScriptAction> ParseInputScript(std::string_view text, const std::string& source) {
  std::vector<ScriptAction> out;
  int line_no = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ++line_no;
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto w = Words(line);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) -> void {
      throw ScriptError(source + ":" + std::to_string(line_no) + ": " + why);
    };
    ScriptAction a;
    a.line = line_no;
    size_t k = 0;
    if (StartsNumber(w[0])) {
      std::string_view t = w[0];
      a.relative = t[0] == '+';
      if (a.relative) t.remove_prefix(1);
      if (!Number(t, a.time) || a.time < 0) fail("bad time '" + std::string(w[0]) + "'");
      if (a.time > 1e7) fail("time '" + std::string(w[0]) + "' is too far away");
      k = 1;
    }
    if (k >= w.size()) fail("a time needs an action after it");
    std::string_view act = w[k];
    size_t args = w.size() - k - 1;
    auto want = [&](size_t lo, size_t hi) {
      if (args < lo || args > hi) fail("wrong number of words for '" + std::string(act) + "'");
    };
    if (act == "press") {
      want(1, 1);
      a.kind = ScriptAction::kPress;
      a.name = w[k + 1];
    } else if (act == "hold") {
      want(0, 0);
      a.kind = ScriptAction::kHold;
    } else if (act == "release") {
      want(0, 0);
      a.kind = ScriptAction::kRelease;
    } else if (act == "drag") {
      want(2, 2);
      a.kind = ScriptAction::kDrag;
      a.name = w[k + 1];
      if (!Number(w[k + 2], a.amount) || std::abs(a.amount) > 1e6) fail("bad drag distance '" + std::string(w[k + 2]) + "'");
    } else if (act == "wait") {
      want(1, 2);
      if (w[k + 1] != "gameover") fail("only 'wait gameover [MAX]' exists");
      a.kind = ScriptAction::kWaitGameover;
      if (args == 2 && (!Number(w[k + 2], a.amount) || a.amount <= 0 || a.amount > 1e7))
        fail("bad wait limit '" + std::string(w[k + 2]) + "'");
    } else if (act == "bot") {
      want(1, 1);
      if (w[k + 1] == "on") a.kind = ScriptAction::kBotOn;
      else if (w[k + 1] == "off") a.kind = ScriptAction::kBotOff;
      else fail("'bot' takes on or off");
    } else if (act == "report") {
      want(0, 0);
      a.kind = ScriptAction::kReport;
    } else if (act == "quit") {
      want(0, 0);
      a.kind = ScriptAction::kQuit;
    } else if (act == "frame") {
      // Recorded runs: the length of the next frame, for an exact replay.
      want(1, 1);
      a.kind = ScriptAction::kFrame;
      if (!Number(w[k + 1], a.amount) || a.amount <= 0 || a.amount > 1) fail("bad frame time");
    } else {
      fail("unknown action '" + std::string(act) + "'");
    }
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace zt

namespace zt {

InputScript ReadInputScript(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw ScriptError(path + ": is a folder, not an input script");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScriptError(path + ": cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  InputScript script;
  script.actions = ParseInputScript(text, path);
  for (const ScriptAction& a : script.actions)
    if (a.kind == ScriptAction::kFrame) script.frames.push_back(static_cast<float>(a.amount));
  // A recorded run starts with "# seed N": its replay needs the same game random.
  if (text.rfind("# seed ", 0) == 0) {
    const size_t end = std::min(text.find_first_of("\r\n"), text.size());
    std::string_view v(text.c_str() + 7, end - 7);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    // strtoull would wrap "-5" and clamp an overlong number: a replay with another seed.
    uint64_t seed = 0;
    auto res = std::from_chars(v.data(), v.data() + v.size(), seed);
    if (v.empty() || res.ec != std::errc() || res.ptr != v.data() + v.size())
      throw ScriptError(path + ":1: the seed must be a whole number from 0 to " + std::to_string(UINT64_MAX) +
                        ", not '" + std::string(v) + "'");
    script.seed = seed;
  }
  return script;
}

}  // namespace zt
