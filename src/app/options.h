#pragma once
// The program's command line, with its defaults in one place.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zt {

class SceneFileCache;

struct Options {
  enum Mode { kWindow, kHeadless, kScreenshot } mode = kWindow;
  double seconds = 60;          // headless: simulated seconds to run
  bool seconds_given = false;   // without it a script's `quit` ends the run
  uint64_t seed = 1;
  std::string data_dir;         // empty: the player's data folder
  std::string assets_dir;       // empty: beside the program, or the installed one
  std::string input_file;
  std::string input_text;       // a script given as text (the server's replays), instead of a file
  bool in_memory = false;       // no data folder: settings and scores live in memory only
  std::shared_ptr<SceneFileCache> scene_files;  // kept across sessions (the server's replays)
  bool bot = false;
  std::string report_file;      // "-" for standard output
  std::string screenshot_file;
  double at = 0;                // screenshot: simulated time of the frame
  int width = 540, height = 960;
  bool size_given = false;      // headless: the canvas of scripts' taps (else 1080 x 1920)
  std::string record_file;
  bool verbose = false;
  bool version = false;         // print the game's version and stop
  bool help = false;            // print the usage and stop
  std::string services_url;     // our game-services server; empty: the local provider
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Throws UsageError on anything it does not understand.
Options ParseOptions(const std::vector<std::string>& args);
const char* UsageText();

}  // namespace zt
