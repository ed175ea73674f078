// The program's one loop driven through the front-end interface by a front end of the
// test's own: what the player does reaches the game, a pause stands the game's clock,
// and a recorded window run replays headless to the same state.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "app/options.h"
#include "app/program_loop.h"
#include "app/recorder.h"
#include "app/session.h"
#include "engine/scene.h"
#include "engine/ui_layout.h"
#include "frontend/frontend.h"
#include "platform/text_field.h"
#include "support/fresh_dir.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// Stands in for a sound device: the loop can call Play and Stop as it likes, and both calls are
// dropped.
class Silent : public AudioOutput {
 public:
  void Play(const AudioSource&, std::string_view, float, bool) override {}
  void Stop(const AudioSource&) override {}
};

// Hands out the events planned for each turn of the loop; a frame lasts about 4 ms.
class ScriptedFrontend : public Frontend {
 public:
  std::map<int, std::vector<FrontendEvent>> plan;  // by poll number
  int polls = 0, draws = 0, paused_draws = 0;
  TextEntryView entry;  // as the loop last told it
  bool paused = false;

  void Poll(std::vector<FrontendEvent>& out) override {
    // The lookup uses the count before it is raised, so the first poll is number 0 and a test that
    // fills plan[fe.polls] between steps is planning for the very next poll. A poll with no entry
    // adds nothing to out.
    auto it = plan.find(polls++);
    if (it != plan.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }
  void Draw(Scene&) override {
    ++draws;
    // Adds one only while paused, so this counts the frames drawn between SetPaused(true) and
    // SetPaused(false).
    paused_draws += paused;
  }
  // The sleep is what gives a frame its length in real time. Six paused turns take at least 300
  // ms, which the pause test needs to tell a stopped clock from one that runs on.
  void Present() override { std::this_thread::sleep_for(std::chrono::milliseconds(paused ? 50 : 4)); }
  AudioOutput& audio() override { return silent_; }
  void SetPaused(bool p) override { paused = p; }
  bool focused() const override { return !paused; }
  const CanvasFrame& frame() const override { return frame_; }
  void OpenURL(std::string_view) override {}
  void SetTextEntry(const TextEntryView& view) override { entry = view; }
  bool WritePicture(const std::string&, std::string& error) override {
    error = "none";
    return false;
  }

 private:
  Silent silent_;
  // The same 9 to 16 shape as the 1080 x 1920 canvas of the test scene, at half its size.
  CanvasFrame frame_ = ComputeCanvasFrame(540, 960);
};

FrontendEvent Of(FrontendEvent::Kind kind) {
  FrontendEvent e;
  e.kind = kind;
  return e;
}
FrontendEvent Key(FrontendEvent::Key key, bool down) {
  FrontendEvent e = Of(FrontendEvent::Kind::kKey);
  e.key = key;
  e.down = down;
  return e;
}
// Down and up carry the same pointer id, so the two events read as one pointer pressing and
// letting go.
FrontendEvent Pointer(PointerRouter::Phase phase, Vector2 p) {
  FrontendEvent e = Of(FrontendEvent::Kind::kPointer);
  e.phase = phase;
  e.pointer = -1000;
  e.point = p;
  return e;
}

// Real assets, but data kept under the test's own directory. Tests that need another scene or
// separate data per run overwrite these fields before making the Session.
Options RunOptions(const fs::path& dir) {
  Options o;
  o.assets_dir = std::string(ZT_SOURCE_DIR) + "/assets";
  o.data_dir = (dir / "data").string();
  return o;
}

// Where the player sees the named button, in canvas units.
Vector2 ButtonCentre(Session& s, const CanvasFrame& frame, const char* name) {
  UILayout layout;
  layout.Compute(s.runtime().scene(), frame);
  GameObject* o = s.runtime().scene().FindPath(name);
  const UIElement* e = o ? layout.Find(*o) : nullptr;
  // A missing button gives a point far off the canvas instead of a crash. Callers can tell by the
  // size of x, as the recording test does with its 1e5 limit.
  return e ? e->center : Vector2{1e6f, 1e6f};
}

FrontendEvent Text(const char* text) {
  FrontendEvent e = Of(FrontendEvent::Kind::kText);
  e.text = text;
  return e;
}

// A text field over the screen's touch area: while it is edited, the keyboard types into
// it (Space too, which is otherwise a finger on the screen), and the front end is told.
TEST(ProgramLoop, WhileAFieldIsEditedKeysTypeIntoItAndTheFrontEndKnows) {
  fs::path dir = test::FreshDir("loop", "typing");
  fs::create_directories(dir / "assets/scenes");
  std::ofstream(dir / "assets/scenes/main.json") << R"({"objects": [
    {"id": "canvas", "components": [{"type": "Canvas"}, {"type": "UIRect", "size": [1080, 1920]}], "children": [
      {"id": "touch", "components": [{"type": "UIRect", "size": [1080, 1920]}, {"type": "TouchArea"}]},
      {"id": "field", "name": "EditName", "components": [{"type": "UIRect", "size": [600, 100]},
        {"type": "Button", "onClick": [{"object": "field", "component": "TextField", "operation": "Edit"}]},
        {"type": "TextField", "Label": "label", "maxChars": 8}],
       "children": [{"id": "label", "components": [{"type": "UIRect", "size": [580, 90]}, {"type": "TextLabel"}]}]}]}]})";
  Options o = RunOptions(dir);
  o.assets_dir = (dir / "assets").string();
  Session session(o);
  int touches = 0;
  // Adding the bool counts presses only; a release adds nothing.
  session.on_touch = [&](bool down) { touches += down; };
  ScriptedFrontend fe;
  ProgramLoop loop(session, {.real_clock = true, .frontend = &fe, .draw_every_frame = true});
  ASSERT_TRUE(loop.Step());
  EXPECT_FALSE(fe.entry.editing);
  EXPECT_TRUE(fe.entry.has_field);  // a page can focus its input inside the tap
  const Vector2 at = ButtonCentre(session, fe.frame(), "EditName");
  // The tap and all the typing come in a single poll, so the field has to be in editing by the
  // time the first text event is handled, not a frame later.
  fe.plan[fe.polls] = {Pointer(PointerRouter::Phase::kDown, at), Pointer(PointerRouter::Phase::kUp, at),
                       Text("Zo\xC3\xAB"), Key(FrontendEvent::Key::kSpace, true), Text(" "),
                       Key(FrontendEvent::Key::kSpace, false), Text("Quickly")};
  ASSERT_TRUE(loop.Step());
  ASSERT_TRUE(loop.Step());
  EXPECT_TRUE(fe.entry.editing);
  // Zoë is 3 characters though 4 bytes, and the space makes 4. With maxChars 8, four more fit, so
  // "Quickly" is cut to "Quic". A cap counted in bytes would stop one letter earlier.
  EXPECT_EQ(fe.entry.text, "Zo\xC3\xAB Quic");  // the field's cap, in characters
  EXPECT_EQ(touches, 0) << "Space typed a space and did not touch the screen";

  TextField* field = session.runtime().scene().Find("EditName")->GetComponent<TextField>();
  std::vector<std::string> submitted;
  field->on_submit = [&](const std::string& t) { submitted.push_back(t); };
  // The two backspaces take "ic" off "Zoë Quic", leaving "Zoë Qu" for Enter to submit.
  fe.plan[fe.polls] = {Key(FrontendEvent::Key::kBackspace, true), Key(FrontendEvent::Key::kBackspace, true),
                       Key(FrontendEvent::Key::kEnter, true), Key(FrontendEvent::Key::kEnter, false)};
  ASSERT_TRUE(loop.Step());
  ASSERT_TRUE(loop.Step());
  // Comparing with a list of one also proves that Enter submits once, not again on its release.
  EXPECT_EQ(submitted, std::vector<std::string>{"Zo\xC3\xAB Qu"});
  EXPECT_FALSE(fe.entry.editing);
  // No field being edited: Space is the screen's finger again.
  fe.plan[fe.polls] = {Key(FrontendEvent::Key::kSpace, true), Text(" "), Key(FrontendEvent::Key::kSpace, false)};
  ASSERT_TRUE(loop.Step());
  EXPECT_EQ(touches, 1);
  EXPECT_EQ(field->text(), "");
}

TEST(ProgramLoop, APauseStandsTheClockAndTheGameResumesWithoutAJumpOrTheClickThatBroughtItBack) {
  fs::path dir = test::FreshDir("loop", "pause");
  Session session(RunOptions(dir));
  ScriptedFrontend fe;
  ProgramLoop loop(session, {.real_clock = true, .frontend = &fe, .draw_every_frame = true});
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(loop.Step());
  const double before = session.simulated_seconds();
  EXPECT_GT(before, 0);

  fe.plan[fe.polls] = {Of(FrontendEvent::Kind::kPause)};
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(loop.Step());  // some 300 ms away
  EXPECT_TRUE(fe.paused);
  // Exact equality is meant: not even one small step may be simulated while paused.
  EXPECT_EQ(session.simulated_seconds(), before);
  EXPECT_GE(fe.paused_draws, 5) << "the overlay stays up while paused";

  // Back by a click on the Play button: that click only brings the window back.
  const Vector2 play = ButtonCentre(session, fe.frame(), "PlayGame");
  // Resume and the press share one poll and the release comes in the next, so both halves of the
  // click must be ignored, not just the event that arrives with the resume.
  fe.plan[fe.polls] = {Of(FrontendEvent::Kind::kResume), Pointer(PointerRouter::Phase::kDown, play)};
  fe.plan[fe.polls + 1] = {Pointer(PointerRouter::Phase::kUp, play)};
  ASSERT_TRUE(loop.Step());
  EXPECT_FALSE(fe.paused);
  EXPECT_GT(session.simulated_seconds(), before);
  // At least 300 ms passed while paused, so catching up would overshoot this limit by far, while
  // one ordinary frame stays well under it.
  EXPECT_LT(session.simulated_seconds() - before, 0.05) << "the time away is not caught up";
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(loop.Step());
  EXPECT_EQ(session.Report()["menu_open"], true) << "the click that resumed also pressed Play";
  fe.plan[fe.polls] = {Pointer(PointerRouter::Phase::kDown, play)};
  fe.plan[fe.polls + 1] = {Pointer(PointerRouter::Phase::kUp, play)};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(loop.Step());
  EXPECT_EQ(session.Report()["menu_open"], false) << "the next click is the player's";

  fe.plan[fe.polls] = {Of(FrontendEvent::Kind::kQuit)};
  EXPECT_FALSE(loop.Step());
  EXPECT_TRUE(loop.closed());
}

TEST(ProgramLoop, WhatThePlayerDidInTheWindowIsRecordedAsTapsAndReplaysHeadless) {
  fs::path dir = test::FreshDir("loop", "record");
  const std::string rec_file = (dir / "rec.txt").string();
  nlohmann::json live;
  {
    Options o = RunOptions(dir);
    o.data_dir = (dir / "live").string();
    // The recorder is given the same seed as the session. The replay's options further down name
    // no seed of their own.
    o.seed = 5;
    Session session(o);
    ScriptedFrontend fe;
    Recorder recorder(rec_file, o.seed);
    const ProgramLoop::Setup setup{.real_clock = true, .frontend = &fe, .draw_every_frame = true, .recorder = &recorder};
    const Vector2 play = ButtonCentre(session, fe.frame(), "PlayGame");
    ASSERT_LT(play.x, 1e5f) << "no PlayGame button on the menu";
    // A click on Play, then Space held and let go twice: a zigzag.
    fe.plan[10] = {Pointer(PointerRouter::Phase::kDown, play)};
    fe.plan[12] = {Pointer(PointerRouter::Phase::kUp, play)};
    fe.plan[200] = {Key(FrontendEvent::Key::kSpace, true)};
    // The second press is the Up key, and it goes down in the same poll that lets Space go.
    fe.plan[260] = {Key(FrontendEvent::Key::kSpace, false), Key(FrontendEvent::Key::kUp, true)};
    fe.plan[300] = {Key(FrontendEvent::Key::kUp, false)};
    fe.plan[340] = {Of(FrontendEvent::Kind::kQuit)};
    ProgramLoop loop(session, setup);
    while (loop.Step()) {
    }
    ASSERT_TRUE(loop.closed());
    // Written after the loop has closed, so the quit line bears the live run's final simulated
    // time and the replay ends at that moment.
    recorder.Line(session.simulated_seconds(), "quit");
    live = session.Report();
  }
  EXPECT_EQ(live["menu_open"], false) << "the click on Play did not start a run";
  std::stringstream text;
  text << std::ifstream(rec_file).rdbuf();
  EXPECT_NE(text.str().find(" tap 0."), std::string::npos) << "the click is not written as a tap:\n" << text.str();

  Options replay = RunOptions(dir);
  // A directory apart from the live run's, so nothing that run saved can change the replay's
  // outcome.
  replay.data_dir = (dir / "replay").string();
  replay.input_file = rec_file;
  replay.seconds = 1e6;  // the recording's quit ends it
  Session again(replay);
  // No front end, recorder or real clock is set here, so the input can come only from the
  // recording.
  ProgramLoop::Setup headless;
  headless.until = replay.seconds;
  ProgramLoop loop(again, headless);
  while (loop.Step()) {
  }
  nlohmann::json r = again.Report();
  // The values must match exactly. With frames and physics steps among them, the replay has to
  // repeat the live run's uneven frames one for one, not merely reach a similar score.
  for (const char* key : {"frames", "physics_steps", "simulated_seconds", "menu_open", "score", "car", "camera_y",
                          "tail_count", "screen"})
    EXPECT_EQ(live[key], r[key]) << key;
}

}  // namespace
}  // namespace zt
