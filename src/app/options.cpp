/*
 * Turns the argument list into an Options value, or throws UsageError at the first argument it
 * cannot use, so a caller gets no half-filled result. The list is walked once: a flag sets a
 * field, an option with a value consumes the next argument, and a number must use up its whole
 * text. A repeated option keeps its last value. Paths are stored as given, and nothing is opened
 * here.
 */
#include "app/options.h"

#include <charconv>
#include <cmath>

#include "platform/compat.h"

namespace zt {

const char* UsageText() {
  return "usage: zigtail --version | --help\n"
         "       zigtail [--input FILE] [--record FILE] [--seed N] [--data-dir DIR] [--assets DIR]\n"
         "               [--services URL]   (any mode: our game-services server)\n"
         "       zigtail --headless [--seconds S] [--seed N] [--data-dir DIR] [--assets DIR]\n"
         "               [--input FILE] [--bot] [--report FILE|-] [--size WxH]\n"
         "       zigtail --screenshot FILE.png [--at S] [--size WxH] [--input FILE] [--seed N]\n"
         "               [--data-dir DIR] [--assets DIR]\n";
}

namespace {
double ParseDouble(const std::string& opt, const std::string& v, double lo, double hi) {
  double d = 0;
  auto res = FromChars(v.data(), v.data() + v.size(), d);
  // The end pointer check refuses trailing text such as "5s". NaN compares false against both
  // bounds, so isfinite is what keeps it out.
  if (res.ec != std::errc() || res.ptr != v.data() + v.size() || !std::isfinite(d) || d < lo || d > hi)
    throw UsageError(opt + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" + v + "'");
  return d;
}
}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  bool headless = false, screenshot = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances i past the value, so the loop does not read it as an option. The value may look
    // like anything, which lets "--report -" through. The reference a stays on the option itself,
    // so messages still name it.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--headless") headless = true;
    else if (a == "--seconds") {
      o.seconds = ParseDouble(a, value(), 0, 1e7);
      o.seconds_given = true;
    }
    else if (a == "--seed") {
      const std::string& v = value();
      // The seed is unsigned, so from_chars refuses "-1", and a number beyond 64 bits comes back
      // as an error instead of wrapping.
      auto res = std::from_chars(v.data(), v.data() + v.size(), o.seed);
      if (res.ec != std::errc() || res.ptr != v.data() + v.size() || v.empty())
        throw UsageError("--seed takes a whole number, not '" + v + "'");
    } else if (a == "--data-dir") o.data_dir = value();
    else if (a == "--assets") o.assets_dir = value();
    else if (a == "--input") o.input_file = value();
    else if (a == "--bot") o.bot = true;
    else if (a == "--report") o.report_file = value();
    else if (a == "--screenshot") {
      screenshot = true;
      o.screenshot_file = value();
    } else if (a == "--at") o.at = ParseDouble(a, value(), 0, 1e6);
    else if (a == "--size") {
      const std::string& v = value();
      // Splits at the first x: "540x960" gives 540 and 960, while "540x960x2" leaves "960x2" as
      // the height, which fails the whole-text check.
      size_t x = v.find('x');
      if (x == std::string::npos) throw UsageError("--size takes WxH, not '" + v + "'");
      // Whole pixels: 16.5 is no width a window or picture can have.
      auto pixels = [&](const std::string& part) {
        int n = 0;
        auto res = std::from_chars(part.data(), part.data() + part.size(), n);
        if (part.empty() || res.ec != std::errc() || res.ptr != part.data() + part.size() || n < 16 || n > 8192)
          throw UsageError("--size takes WxH in whole pixels from 16 to 8192, not '" + v + "'");
        return n;
      };
      o.width = pixels(v.substr(0, x));
      o.height = pixels(v.substr(x + 1));
      o.size_given = true;
    } else if (a == "--record") o.record_file = value();
    else if (a == "--verbose") o.verbose = true;
    else if (a == "--version") o.version = true;
    else if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--services") o.services_url = value();
    else throw UsageError("unknown option '" + a + "'");
  }
  // Checked after the walk, so the two flags clash in either order.
  if (headless && screenshot) throw UsageError("--headless and --screenshot do not go together");
  o.mode = headless ? Options::kHeadless : screenshot ? Options::kScreenshot : Options::kWindow;
  return o;
}

}  // namespace zt
