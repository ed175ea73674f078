// The recording is an input script: it parses back, and the names it writes find the
// very button that was clicked, even where two buttons share a name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/input_script.h"
#include "app/recorder.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace zt {
namespace {

TEST(Recorder, WritesAScriptThatFindsTheSameButtonsAgain) {
  Runtime rt{RuntimeOptions{}};
  auto scene = std::make_unique<Scene>(rt, "rec");
  GameObject& page_a = scene->CreateObject("PageA");
  GameObject& page_b = scene->CreateObject("PageB");
  GameObject& buy_a = scene->CreateObject("Buy", &page_a.transform());
  GameObject& buy_b = scene->CreateObject("Buy", &page_b.transform());
  GameObject& play = scene->CreateObject("PlayGame");
  Scene& s = rt.AdoptScene(std::move(scene));

  std::filesystem::path file = std::filesystem::temp_directory_path() / ("zigtail-rec-" + std::to_string(::getpid()));
  {
    Recorder rec(file.string(), 42);
    rec.Frame(0.0166f);
    rec.Press(0.0166, s, play);
    rec.Frame(1.0f / 3.0f);
    rec.Hold(0.35, true);
    rec.Press(0.35, s, buy_b);
    rec.Press(0.35, s, buy_a);
    rec.Drag(0.35, s, page_a, -240.5f);
    rec.Hold(0.35, false);
  }
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  std::filesystem::remove(file);
  EXPECT_EQ(text.str().rfind("# seed 42\n", 0), 0u);

  std::vector<ScriptAction> script = ParseInputScript(text.str(), "recording");
  ASSERT_EQ(script.size(), 8u);
  EXPECT_EQ(script[0].kind, ScriptAction::kFrame);
  EXPECT_EQ(static_cast<float>(script[0].amount), 0.0166f) << "frame lengths come back to the bit";
  EXPECT_EQ(static_cast<float>(script[2].amount), 1.0f / 3.0f);
  EXPECT_EQ(script[3].kind, ScriptAction::kHold);
  EXPECT_FALSE(script[3].relative);
  EXPECT_EQ(script[3].time, 0.35);
  EXPECT_EQ(s.FindPath(script[1].name), &play);
  EXPECT_EQ(s.FindPath(script[4].name), &buy_b);
  EXPECT_EQ(s.FindPath(script[5].name), &buy_a);
  EXPECT_EQ(script[6].kind, ScriptAction::kDrag);
  EXPECT_EQ(script[6].amount, -240.5);
  EXPECT_EQ(script[7].kind, ScriptAction::kRelease);
}

// Typed text comes back as typed, spaces at its ends included; a '#' (which would start a
// comment) is left out rather than cutting the line.
TEST(Recorder, TypedTextParsesBackAsItWasTyped) {
  std::filesystem::path file = std::filesystem::temp_directory_path() / ("zigtail-rec-type-" + std::to_string(::getpid()));
  {
    Recorder rec(file.string(), 1);
    rec.Typed(1, "Zo\xC3\xAB Q");
    rec.Typed(1, " spaced ");
    rec.Typed(1, "no#1");
    rec.Typed(1, "#");
    rec.Key(2, "backspace");
  }
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  std::filesystem::remove(file);
  std::vector<ScriptAction> script = ParseInputScript(text.str(), "recording");
  ASSERT_EQ(script.size(), 4u) << text.str();
  EXPECT_EQ(script[0].name, "Zo\xC3\xAB Q");
  EXPECT_EQ(script[1].name, " spaced ");
  EXPECT_EQ(script[2].name, "no1");
  EXPECT_EQ(script[3].kind, ScriptAction::kKey);
  EXPECT_EQ(script[3].name, "backspace");
}

}  // namespace
}  // namespace zt
