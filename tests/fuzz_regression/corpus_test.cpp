// Every input the fuzzers kept (and every crash they found, once mended) must load or
// be refused cleanly: a LoadError or a ScriptError, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/input_script.h"
#include "engine/runtime.h"
#include "game/register.h"

namespace {

namespace fs = std::filesystem;

// Takes the regular files directly in the folder, not in subfolders, and throws if the folder is
// absent. Directory order is unspecified, so sorting keeps runs alike.
std::vector<fs::path> Files(const char* kind) {
  std::vector<fs::path> out;
  fs::path dir = fs::path(ZT_SOURCE_DIR) / "tests" / "fuzz_regression" / "corpus" / kind;
  for (auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(FuzzCorpus, SceneFilesLoadOrAreRefused) {
  zt::RuntimeOptions o;
  o.assets_dir = std::string(ZT_SOURCE_DIR) + "/assets";
  zt::Runtime runtime(o);
  // Registered before any load, so that scenes can name the game's components; the runtime is
  // shared by all the files, while each file gets a new scene.
  zt::RegisterGameComponents(runtime.registry());
  auto files = Files("scene");
  // With no files the loop would pass without testing anything.
  ASSERT_FALSE(files.empty());
  for (auto& f : files) {
    auto scene = std::make_unique<zt::Scene>(runtime, "corpus");
    try {
      zt::LoadSceneText(*scene, "scenes/corpus.json", Read(f));
    } catch (const zt::LoadError& e) {
      // A refusal must name the scene file followed by a colon. An exception of any other type is
      // not caught here and fails the test.
      EXPECT_NE(std::string(e.what()).find(".json:"), std::string::npos) << f << ": " << e.what();
    }
  }
}

TEST(FuzzCorpus, ScriptsParseOrAreRefused) {
  auto files = Files("script");
  ASSERT_FALSE(files.empty());
  for (auto& f : files) {
    try {
      zt::ParseInputScript(Read(f), "corpus");
    } catch (const zt::ScriptError& e) {
      // rfind with position 0 looks only at the start: the message must begin with the name given
      // to the parser.
      EXPECT_EQ(std::string(e.what()).rfind("corpus:", 0), 0u) << f << ": " << e.what();
    }
  }
}

}  // namespace
