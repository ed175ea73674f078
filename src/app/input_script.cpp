#include "app/input_script.h"

#include "engine/printable.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "platform/compat.h"

namespace zt {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Far beyond any script a person writes or a recording makes (a hundred hours of
// frames is some 300 MB); read as a stream, its size costs no memory, only time.
constexpr std::uintmax_t kMaxScriptBytes = std::uintmax_t{1} << 30;
constexpr size_t kMaxLineBytes = 64 * 1024;

// A word as an error shows it: whole, control bytes written out.
std::string Shown(std::string_view w) { return Printable(w); }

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

bool StartsWithNoCase(std::string_view w, std::string_view prefix) {
  if (w.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if ((w[i] | 0x20) != prefix[i]) return false;
  return true;
}

// A first word that reads as a number, or tries to (a sign, "nan", "inf"), is a time:
// a bad one is then called a bad time rather than an unknown action.
bool StartsNumber(std::string_view w) {
  if (!w.empty() && (w[0] == '+' || w[0] == '-')) w.remove_prefix(1);
  return !w.empty() && (w[0] == '.' || (w[0] >= '0' && w[0] <= '9') || StartsWithNoCase(w, "nan") ||
                        StartsWithNoCase(w, "inf"));
}

// One line into `a`; false for a line with no action (blank, or a comment).
bool ParseLine(std::string_view line, int line_no, const std::string& source, ScriptAction& a) {
  if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  auto w = Words(line);
  if (w.empty()) return false;
  auto fail = [&](const std::string& why) -> void {
    throw ScriptError(source + ":" + std::to_string(line_no) + ": " + why);
  };
  for (std::string_view word : w)
    for (char ch : word)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) fail("a control character in '" + Shown(word) + "'");
  a = ScriptAction{};
  a.line = line_no;
  size_t k = 0;
  if (StartsNumber(w[0])) {
    std::string_view t = w[0];
    a.relative = t[0] == '+';
    if (a.relative) t.remove_prefix(1);
    if (!Number(t, a.time) || a.time < 0) fail("bad time '" + Shown(w[0]) + "'");
    if (a.time > 1e7) fail("time '" + Shown(w[0]) + "' is too far away");
    k = 1;
  }
  if (k >= w.size()) fail("a time needs an action after it");
  std::string_view act = w[k];
  size_t args = w.size() - k - 1;
  auto want = [&](size_t lo, size_t hi) {
    if (args < lo || args > hi) fail("wrong number of words for '" + Shown(act) + "'");
  };
  // A point: fractions of the canvas; a little beyond 0..1 is beside it (a wide window).
  auto point = [&](size_t first) {
    a.at_point = true;
    if (!Number(w[first], a.x) || !Number(w[first + 1], a.y) || std::abs(a.x) > 10 || std::abs(a.y) > 10)
      fail("bad point '" + Shown(w[first]) + " " + Shown(w[first + 1]) +
           "': X and Y are fractions of the canvas, 0 to 1 from its top-left corner");
  };
  if (act == "press") {
    want(1, 1);
    a.kind = ScriptAction::kPress;
    a.name = w[k + 1];
  } else if (act == "tap") {
    want(2, 2);
    a.kind = ScriptAction::kTap;
    point(k + 1);
  } else if (act == "hold" || act == "release") {
    if (args != 0 && args != 2) fail("'" + std::string(act) + "' takes no point or X Y");
    a.kind = act == "hold" ? ScriptAction::kHold : ScriptAction::kRelease;
    if (args == 2) point(k + 1);
  } else if (act == "drag") {
    want(2, 2);
    a.kind = ScriptAction::kDrag;
    a.name = w[k + 1];
    if (!Number(w[k + 2], a.amount) || std::abs(a.amount) > 1e6) fail("bad drag distance '" + Shown(w[k + 2]) + "'");
  } else if (act == "wait") {
    want(1, 2);
    if (w[k + 1] != "gameover") fail("only 'wait gameover [MAX]' exists");
    a.kind = ScriptAction::kWaitGameover;
    if (args == 2 && (!Number(w[k + 2], a.amount) || a.amount <= 0 || a.amount > 1e7))
      fail("bad wait limit '" + Shown(w[k + 2]) + "'");
  } else if (act == "bot") {
    want(1, 1);
    if (w[k + 1] == "on") a.kind = ScriptAction::kBotOn;
    else if (w[k + 1] == "off") a.kind = ScriptAction::kBotOff;
    else fail("'bot' takes on or off");
  } else if (act == "type") {
    // The rest of the line as typed, inner spaces kept (a '#' starts the comment).
    if (args == 0) fail("'type' needs the text to type");
    a.kind = ScriptAction::kType;
    std::string_view rest = line.substr(static_cast<size_t>(w[k + 1].data() - line.data()));
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.remove_suffix(1);
    // In double quotes, spaces at its ends count too.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
    a.name = rest;
  } else if (act == "key") {
    want(1, 1);
    if (w[k + 1] != "enter" && w[k + 1] != "escape" && w[k + 1] != "backspace")
      fail("'key' takes enter, escape or backspace");
    a.kind = ScriptAction::kKey;
    a.name = w[k + 1];
  } else if (act == "report") {
    want(0, 0);
    a.kind = ScriptAction::kReport;
  } else if (act == "quit") {
    want(0, 0);
    a.kind = ScriptAction::kQuit;
  } else if (act == "frame") {
    // Recorded runs: the length of the next frame, for an exact replay. At least a
    // tenth of a millisecond, the shortest the window records (compared as the float
    // it is replayed as): a shorter one is no frame a display shows, and may even be 0.
    want(1, 1);
    a.kind = ScriptAction::kFrame;
    if (!Number(w[k + 1], a.amount) || static_cast<float>(a.amount) < 1e-4f || a.amount > 1)
      fail("bad frame time '" + Shown(w[k + 1]) + "'");
  } else {
    fail("unknown action '" + Shown(act) + "'");
  }
  return true;
}

}  // namespace

std::vector<ScriptAction> ParseInputScript(std::string_view text, const std::string& source) {
  std::vector<ScriptAction> out;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  int line_no = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ScriptAction a;
    if (ParseLine(line, ++line_no, source, a)) out.push_back(std::move(a));
  }
  return out;
}

void ScriptStream::Open(const std::string& path, std::vector<float>* frames) {
  namespace fs = std::filesystem;
  path_ = path;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (fs::is_directory(st)) throw ScriptError(path + ": is a folder, not an input script");
  if (fs::exists(st) && !fs::is_regular_file(st)) throw ScriptError(path + ": is not a regular file");
  if (fs::exists(st) && fs::file_size(path, ec) > kMaxScriptBytes)
    throw ScriptError(path + ": is larger than 1 GB, too large for an input script");
  in_.open(path, std::ios::binary);
  if (!in_) throw ScriptError(path + ": cannot be read");
  Scan(frames);
}

void ScriptStream::OpenText(std::string text, const std::string& name, std::vector<float>* frames) {
  path_ = name;
  text_.str(std::move(text));
  src_ = &text_;
  Scan(frames);
}

void ScriptStream::Scan(std::vector<float>* frames) {
  ScriptAction a;
  while (NextAction(a)) {
    ++count_;
    if (a.kind == ScriptAction::kFrame && frames) frames->push_back(static_cast<float>(a.amount));
    if (a.kind == ScriptAction::kQuit) quits_ = true;
  }
  if (src_->bad()) throw ScriptError(path_ + ": cannot be read to the end");
  src_->clear();
  src_->seekg(0);
  line_no_ = 0;
}

bool ScriptStream::NextAction(ScriptAction& out) {
  while (std::getline(*src_, line_)) {
    ++line_no_;
    if (line_.size() > kMaxLineBytes)
      throw ScriptError(path_ + ":" + std::to_string(line_no_) + ": longer than 64 KB");
    std::string_view line = line_;
    if (line_no_ == 1) {
      if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark) line.remove_prefix(kByteOrderMark.size());
      // A recorded run starts with "# seed N": its replay needs the same game random.
      if (line.rfind("# seed ", 0) == 0 && !seed_) {
        std::string_view v = line.substr(7);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
        // strtoull would wrap "-5" and clamp an overlong number: a replay with another seed.
        uint64_t seed = 0;
        auto res = std::from_chars(v.data(), v.data() + v.size(), seed);
        if (v.empty() || res.ec != std::errc() || res.ptr != v.data() + v.size())
          throw ScriptError(path_ + ":1: the seed must be a whole number from 0 to " + std::to_string(UINT64_MAX) +
                            ", not '" + Shown(v) + "'");
        seed_ = seed;
      }
    }
    if (ParseLine(line, line_no_, path_, out)) return true;
  }
  return false;
}

const ScriptAction& ScriptStream::operator[](size_t i) {
  if (i != at_) {
    // Only ever the next one: the run reads its script in order.
    if (i != at_ + 1 || !NextAction(current_)) throw ScriptError(path_ + ": changed while the run read it");
    at_ = i;
  }
  return current_;
}

}  // namespace zt
