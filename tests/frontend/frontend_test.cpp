// The real program's drawing: screenshots read back pixel by pixel at several sizes.
#include <gtest/gtest.h>

#ifndef ZIGTAIL_HAS_FRONTEND
// Built without the window front end (ZIGTAIL_FRONTEND=OFF): nothing to draw.
TEST(Frontend, NotBuilt) { GTEST_SKIP() << "built without the SDL front end"; }
#else

#include <SDL.h>
#include <SDL_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "frontend/program_run.h"
#include "support/fresh_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path TempDir(const std::string& name) { return zt::test::FreshDir("frontend", name); }

using zt::test::LastReport;
using zt::test::ProgramRun;
using zt::test::Shell;
using zt::test::WriteFile;
using zt::test::Zigtail;

struct Rgb {
  int r, g, b;
  int Distance(Rgb o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

// A PNG read back into memory.
class Picture {
 public:
  explicit Picture(const fs::path& file) {
    SDL_Surface* raw = IMG_Load(file.c_str());
    if (!raw) return;
    s_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
  }
  ~Picture() {
    if (s_) SDL_FreeSurface(s_);
  }
  bool ok() const { return s_ != nullptr; }
  int w() const { return s_->w; }
  int h() const { return s_->h; }
  Rgb At(int x, int y) const {
    x = std::clamp(x, 0, s_->w - 1);
    y = std::clamp(y, 0, s_->h - 1);
    const Uint8* p = static_cast<const Uint8*>(s_->pixels) + y * s_->pitch + x * 4;
    return {p[0], p[1], p[2]};
  }
  /// The largest difference from `ref` within a square of radius r around (x, y).
  int MaxDistance(int x, int y, int r, Rgb ref) const {
    int best = 0;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) best = std::max(best, At(x + dx, y + dy).Distance(ref));
    return best;
  }
  size_t DistinctColours() const {
    std::set<int> seen;
    for (int y = 0; y < h(); y += 7)
      for (int x = 0; x < w(); x += 7) {
        Rgb c = At(x, y);
        seen.insert((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
      }
    return seen.size();
  }

 private:
  SDL_Surface* s_ = nullptr;
};

// 540 x 960 shows 20 world units of height: 48 pixels per unit, the canvas at half size.
constexpr int kW = 540, kH = 960;
constexpr float kPxPerUnit = kH / 20.0f;
int CanvasX(float x) { return static_cast<int>(kW / 2 + x * 0.5f); }
int CanvasY(float y) { return static_cast<int>(kH / 2 - y * 0.5f); }

TEST(Screenshot, MenuShowsTheButtonsOverAFloorThatIsNotBlank) {
  fs::path dir = TempDir("menu");
  ProgramRun r = Shell(Zigtail() + " --screenshot " + (dir / "menu.png").string() + " --at 1 --size 540x960 --data-dir " +
                (dir / "data").string());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  Picture pic(dir / "menu.png");
  ASSERT_TRUE(pic.ok());
  EXPECT_EQ(pic.w(), kW);
  EXPECT_EQ(pic.h(), kH);
  EXPECT_GT(pic.DistinctColours(), 40u) << "the frame is nearly uniform";
  // An empty stretch of the menu shows the floor; the PLAY button (its left end, clear
  // of the icon and the text) is clearly not floor.
  Rgb floor = pic.At(CanvasX(0), CanvasY(0));
  Rgb play = pic.At(CanvasX(-232), CanvasY(-260));
  EXPECT_GT(play.Distance(floor), 150) << "PLAY " << play.r << "," << play.g << "," << play.b;
  EXPECT_GT(pic.MaxDistance(CanvasX(0), CanvasY(560), 40, floor), 150) << "no logo";
}

TEST(Screenshot, RunInProgressDrawsTheCarWhereTheGameHasIt) {
  fs::path dir = TempDir("run");
  // Early in the run, turned once: in play on any track.
  WriteFile(dir / "in.txt", "0.5 press PlayGame\n1.2 hold\n1.6 release\n");
  ProgramRun r = Shell(Zigtail() + " --screenshot " + (dir / "run.png").string() + " --at 1.9 --size 540x960 --input " +
                (dir / "in.txt").string() + " --data-dir " + (dir / "data").string() + " --report " +
                (dir / "report.json").string());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  nlohmann::json rep = LastReport(dir / "report.json");
  ASSERT_TRUE(rep.is_object());
  ASSERT_TRUE(rep["car"].is_object());
  ASSERT_EQ(rep["screen"], "gameplay");
  Picture pic(dir / "run.png");
  ASSERT_TRUE(pic.ok());
  // The camera follows the car up the track; it stays centred across it.
  float cx = rep["car"]["x"].get<float>(), cy = rep["car"]["y"].get<float>();
  float cam_y = rep["camera_y"].get<float>();
  int px = static_cast<int>(kW / 2 + cx * kPxPerUnit);
  int py = static_cast<int>(kH / 2 - (cy - cam_y) * kPxPerUnit);
  ASSERT_GT(py, 0);
  ASSERT_LT(py, kH);
  // Far from the car on the same row band, the floor; at the car, something else.
  Rgb floor = pic.At(px + (cx < 0 ? 120 : -120), py + 150);
  EXPECT_GT(pic.MaxDistance(px, py, 6, floor), 200) << "no car at " << px << "," << py;
  // The background behind the run is not one flat colour either.
  EXPECT_GT(pic.DistinctColours(), 25u);
}

TEST(Screenshot, LandscapeSizeKeepsThePlayFieldInTheMiddle) {
  fs::path dir = TempDir("wide");
  ProgramRun r = Shell(Zigtail() + " --screenshot " + (dir / "wide.png").string() +
                " --at 1 --size 960x540 --data-dir " + (dir / "data").string());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  Picture pic(dir / "wide.png");
  ASSERT_TRUE(pic.ok());
  // Canvas units are 540/1920 pixels here; PLAY sits at (0, -260) of the field (its left end, clear of
  // the icon and the text).
  float s = 540.0f / 1920;
  Rgb play = pic.At(static_cast<int>(480 - 232 * s), static_cast<int>(270 + 260 * s));
  Rgb side = pic.At(20, 270);
  EXPECT_GT(play.Distance(side), 150);
}

TEST(Screenshot, BadSizeIsAUsageError) {
  fs::path dir = TempDir("bad");
  ProgramRun r = Shell(Zigtail() + " --screenshot " + (dir / "x.png").string() + " --size 4x4 --data-dir " +
                (dir / "data").string());
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

// A picture that starts as a PNG but cannot be decoded, on the car drawn from the first
// frame: the program stops naming the file instead of drawing the car invisible.
TEST(Screenshot, ASpriteThatCannotBeDecodedIsExitTwoNamingTheFile) {
  fs::path dir = TempDir("bad_sprite");
  const fs::path real = fs::path(ZT_SOURCE_DIR) / "assets";
  fs::path assets = dir / "assets";
  fs::create_directories(assets / "sprites");
  for (const auto& e : fs::directory_iterator(real))
    if (e.path().filename() != "sprites") fs::create_symlink(e.path(), assets / e.path().filename());
  for (const auto& e : fs::directory_iterator(real / "sprites"))
    if (e.path().filename() != "car_yellow.png") fs::create_symlink(e.path(), assets / "sprites" / e.path().filename());
  std::ifstream in(real / "sprites" / "car_yellow.png", std::ios::binary);
  std::string head(64, '\0');
  in.read(head.data(), 64);
  std::ofstream(assets / "sprites" / "car_yellow.png", std::ios::binary) << head;

  ProgramRun r = Shell(Zigtail() + " --screenshot " + (dir / "x.png").string() + " --at 0.5 --assets " +
                       assets.string() + " --data-dir " + (dir / "data").string());
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find("car_yellow.png"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

}  // namespace

#endif  // ZIGTAIL_HAS_FRONTEND
