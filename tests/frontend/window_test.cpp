// The real program in a window: under a virtual X server, or on SDL's dummy video
// driver where only the sound or the start-up is looked at; its sound captured by
// SDL's disk audio driver.
#include <gtest/gtest.h>

#ifdef ZIGTAIL_HAS_FRONTEND

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/program_run.h"
#include "support/fresh_dir.h"

namespace {

namespace fs = std::filesystem;
using zt::test::LastReport;
using zt::test::ProgramRun;
using zt::test::Shell;
using zt::test::WriteFile;
using zt::test::Zigtail;

fs::path TempDir(const std::string& name) { return zt::test::FreshDir("window", name); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// The loudness (RMS of 16-bit samples) of a stretch of captured output, in seconds.
double Loudness(const std::vector<int16_t>& samples, double from_sec, double to_sec) {
  const size_t per_sec = 44100 * 2;
  size_t a = static_cast<size_t>(from_sec * per_sec), b = std::min(samples.size(), static_cast<size_t>(to_sec * per_sec));
  if (b <= a) return 0;
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(b - a));
}

std::vector<int16_t> ReadSamples(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<int16_t> s;
  int16_t v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) s.push_back(v);
  return s;
}

TEST(Window, MusicPlaysFromTheFirstLaunch) {
  fs::path dir = TempDir("music");
  WriteFile(dir / "in.txt", "2.5 quit\n");
  ProgramRun r = Shell("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + (dir / "out.raw").string() +
                       " timeout 60 " + Zigtail() + " --input " + (dir / "in.txt").string() + " --data-dir " +
                       (dir / "fresh").string() + " --report " + (dir / "r.json").string());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(LastReport(dir / "r.json")["music_on"], true);
  // The menu makes no other sound: what is heard there is the music.
  std::vector<int16_t> samples = ReadSamples(dir / "out.raw");
  ASSERT_GT(samples.size(), 44100u * 2) << "less than a second was captured";
  EXPECT_GT(Loudness(samples, 0.5, 2.0), 300.0);
}

TEST(Window, WithoutADisplayItSaysSoInOneLineAndExitsTwo) {
  fs::path dir = TempDir("nodisplay");
  ProgramRun r = Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 " + Zigtail() + " --data-dir " +
                       (dir / "data").string());
  EXPECT_EQ(r.exit_code, 2) << r.out;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_NE(lines[0].find("no display"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("--headless"), std::string::npos) << lines[0];
}

TEST(Window, WithoutASoundDeviceItPlaysSilentAndSaysSoOnce) {
  fs::path dir = TempDir("nosound");
  WriteFile(dir / "in.txt", "0.5 press PlayGame\n1 report\n1.5 quit\n");
  WriteFile(dir / "asound.conf", "");  // ALSA with no device at all, as on a server
  ProgramRun r = Shell("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=" + (dir / "asound.conf").string() +
                       " timeout 60 " + Zigtail() + " --input " + (dir / "in.txt").string() + " --data-dir " +
                       (dir / "data").string() + " --report " + (dir / "r.json").string());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_NE(lines[0].find("no sound device"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("playing silent"), std::string::npos) << lines[0];
  nlohmann::json last = LastReport(dir / "r.json");
  EXPECT_EQ(last["menu_open"], false) << "the game went on without sound";
}

TEST(Window, ScriptedRunOnAVirtualDisplayQuitsAndItsRecordingReplaysExactly) {
  const std::string display = zt::test::OnVirtualDisplay();
  if (display.empty()) GTEST_SKIP() << "xvfb-run is not installed";
  fs::path dir = TempDir("window");
  // A button, a zigzag on the touch area, then a hold into the wall: the crash point
  // depends on every frame's length.
  WriteFile(dir / "in.txt",
            "0.5 press PlayGame\n1 hold\n1.5 release\n2 hold\n2.5 release\n3 hold\n3.5 release\n4 hold\n"
            "8 report\n8.2 quit\n");
  ProgramRun r = Shell("SDL_AUDIODRIVER=dummy timeout 60 " + display + Zigtail() + " --input " +
                       (dir / "in.txt").string() + " --data-dir " + (dir / "live").string() + " --seed 7 --record " +
                       (dir / "rec.txt").string() + " --report " + (dir / "live.json").string());
  ASSERT_EQ(r.exit_code, 0) << r.out;
  nlohmann::json live = LastReport(dir / "live.json");
  ASSERT_TRUE(live.is_object());
  EXPECT_GE(live["simulated_seconds"].get<double>(), 8.2 - 1e-6);
  EXPECT_EQ(live["screen"], "gameover");

  std::ifstream rec(dir / "rec.txt");
  std::string first;
  std::getline(rec, first);
  EXPECT_EQ(first, "# seed 7");

  // Replayed headless from the same stored settings (none), with the seed from the file.
  ProgramRun replay = Shell(Zigtail() + " --headless --seconds 100 --input " + (dir / "rec.txt").string() +
                            " --data-dir " + (dir / "replay").string() + " --report " + (dir / "replay.json").string());
  ASSERT_EQ(replay.exit_code, 0) << replay.out;
  nlohmann::json again = LastReport(dir / "replay.json");
  ASSERT_TRUE(again.is_object());
  for (const char* key : {"frames", "physics_steps", "simulated_seconds", "score", "gems", "tail_count", "car",
                          "screen", "camera_y", "games_played"})
    EXPECT_EQ(live[key], again[key]) << key;
}

}  // namespace

#endif  // ZIGTAIL_HAS_FRONTEND
