// The engine's frame order: hooks at load and at activation, the fixed physics step
// with its catch-up cap, routines and delayed calls and how a scene load ends them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/probe.h"

namespace zt::test {
namespace {

using ::testing::ElementsAre;

TEST(HookOrder, SceneValuesThenEveryCreateThenEveryStartThenTheFirstFrame) {
  ProbeHarness h;
  LoadSceneText(*h.building, "scenes/order.json", R"({"objects": [
      {"id": "a", "components": [{"type": "Probe", "id": "a", "value": 7}]},
      {"id": "b", "active": false, "components": [{"type": "Probe", "id": "b", "value": 8}]},
      {"id": "c", "components": [{"type": "Probe", "id": "c", "value": 9}]}]})");
  h.Start();
  // The 7 and the 9 show that the scene's values are in place before the create hooks run. b is
  // absent because it loads inactive.
  EXPECT_THAT(ProbeLog(), ElementsAre("create a 7", "create c 9", "start a", "start c"));
  // Frame logging is switched on only now, so the list above holds create and start entries alone.
  for (auto& o : h.scene().objects())
    if (auto* p = o->GetComponent<Probe>()) p->logFrames = true;
  ProbeLog().clear();
  h.Frames(1);
  EXPECT_THAT(ProbeLog(), ElementsAre("step a", "step c", "frame a", "frame c"));
}

TEST(HookOrder, AnInactiveObjectIsCreatedAtItsFirstActivationAndStartsBeforeItsFirstStep) {
  ProbeHarness h;
  GameObject& b = h.Make("B");
  h.Add(b, "b").logFrames = true;
  b.SetActive(false);
  h.Start();
  h.Frames(3);
  EXPECT_TRUE(ProbeLog().empty()) << "no hook of an object that was never active";

  b.SetActive(true);
  EXPECT_THAT(ProbeLog(), ElementsAre("create b 1")) << "creation runs at the activation itself";
  // Unlike creation, the start waits for the next frame, where it comes ahead of the step.
  h.Frames(1);
  EXPECT_THAT(ProbeLog(), ElementsAre("create b 1", "start b", "step b", "frame b"));
}

TEST(HookOrder, AComponentDeactivatedBeforeItStartsStartsAtItsNextActivation) {
  ProbeHarness h;
  GameObject& b = h.Make("B");
  h.Add(b, "b").logFrames = true;
  b.SetActive(false);
  h.Start();
  b.SetActive(true);
  // Switched off again before a frame has run: the component is created, but its start is still
  // owed.
  b.SetActive(false);
  h.Frames(2);
  EXPECT_THAT(ProbeLog(), ElementsAre("create b 1"));
  b.SetActive(true);
  h.Frames(1);
  EXPECT_THAT(ProbeLog(), ElementsAre("create b 1", "start b", "step b", "frame b"))
      << "created once, started once, before its first step";
}

// Swaps which of two objects is active, and adds enough hooked components to move the
// hook lists in memory, from its own step and frame hooks.
class Switcher : public Component {
 public:
  // Set by the test and not owned here. The first two trade places at each switch.
  GameObject *off = nullptr, *on = nullptr, *grow = nullptr;
  void OnPhysicsStep() override { Switch(); }
  void OnFrame() override { Switch(); }
  static void Describe(TypeBuilder<Switcher>&) {}

 private:
  void Switch() {
    ProbeLog().push_back("switch");
    off->SetActive(false);
    on->SetActive(true);
    // The next call undoes this one, so the step hook and the frame hook of one frame act in
    // opposite directions.
    std::swap(off, on);
    for (int i = 0; i < 64; ++i) grow->AddComponent<Probe>();
  }
};

// S is made first, so its hooks run ahead of those of B and D. In the step pass it hides B and
// shows D, which gives "step d"; in the frame pass it hides D and shows B, which gives "frame b".
TEST(HookOrder, AHookSwitchingLaterObjectsAndGrowingTheListsLeavesTheRestOfThePassAsItNowStands) {
  ProbeHarness h;
  h.runtime->registry().Add<Switcher>("Switcher");
  auto& sw = h.Make("S").AddComponent<Switcher>();
  GameObject &b = h.Make("B"), &d = h.Make("D"), &g = h.Make("G");
  h.Add(b, "b").logFrames = true;
  h.Add(d, "d").logFrames = true;
  // G stays inactive so that the 128 Probes added during the frame put no entries of their own in
  // the log.
  g.SetActive(false);
  sw.off = &b;
  sw.on = &d;
  sw.grow = &g;
  h.Start();
  // Were D hidden before the scene started, its start would still be owed and "start d" would turn
  // up in the log.
  d.SetActive(false);  // started, then switched off
  ProbeLog().clear();
  h.Frames(1);
  EXPECT_THAT(ProbeLog(), ElementsAre("switch", "step d", "switch", "frame b"))
      << "an object switched off by an earlier entry is skipped, one switched on runs";
}

TEST(HookOrder, AnObjectShownAgainTakesItsOldPlaceAndAHiddenOneIsSkipped) {
  ProbeHarness h;
  GameObject &a = h.Make("A"), &b = h.Make("B"), &c = h.Make("C");
  // The first pair fixes the element type; the braced ones after it are converted to that type.
  for (auto [o, id] : {std::pair{&a, "a"}, {&b, "b"}, {&c, "c"}}) h.Add(*o, id).logFrames = true;
  h.Start();
  a.SetActive(false);
  b.SetActive(false);
  // This frame runs with A and B hidden, so A comes back after a pass without it and not merely
  // within the same frame.
  h.Frames(1);
  a.SetActive(true);
  ProbeLog().clear();
  h.Frames(1);
  EXPECT_THAT(ProbeLog(), ElementsAre("step a", "step c", "frame a", "frame c"))
      << "a runs before c again; b, hidden, not at all";
}

// Hides its own object as it starts, and logs its step and frame hooks.
class HidesAtStart : public Component {
 public:
  // The hook logs before it hides the object, so one "start" proves that it ran, and a second
  // would show a repeated start.
  void OnStart() override {
    ProbeLog().push_back("start");
    gameObject().SetActive(false);
  }
  void OnPhysicsStep() override { ProbeLog().push_back("step"); }
  void OnFrame() override { ProbeLog().push_back("frame"); }
  static void Describe(TypeBuilder<HidesAtStart>&) {}
};

TEST(HookOrder, AComponentThatHidesItsObjectAsItStartsRunsNoHookUntilShownAgain) {
  ProbeHarness h;
  h.runtime->registry().Add<HidesAtStart>("HidesAtStart");
  GameObject& o = h.Make("O");
  o.AddComponent<HidesAtStart>();
  h.Start();
  h.Frames(2);
  EXPECT_THAT(ProbeLog(), ElementsAre("start"));
  o.SetActive(true);
  h.Frames(1);
  EXPECT_THAT(ProbeLog(), ElementsAre("start", "step", "frame")) << "shown again: its hooks run, with no second start";
}

TEST(PhysicsSteps, FixedStepWithACatchUpCapAndTheRightDeltaTimeInEachHook) {
  ProbeHarness h;
  Probe& p = h.Add(h.Make("P"), "p");
  Scene& s = h.Start();
  // With steps of 0.02 s, time left over counts towards the next frame: 0.01 gives no step,
  // another 0.01 completes one, 0.05 gives two and leaves 0.01, which the next 0.01 completes. The
  // 1.0 s frame is due 50 steps but gets 8, and the rest is dropped: the last frame of 0.02 s runs
  // one step, not a further 8.
  struct Case {
    float frame_sec;
    size_t steps;
  } cases[] = {{0.01f, 0}, {0.01f, 1}, {0.05f, 2}, {0.01f, 1}, {1.0f, 8}, {0.02f, 1}};
  for (const Case& c : cases) {
    // step_dts grows over all the cases, so the steps of one frame are the difference in its size.
    size_t before = p.step_dts.size();
    h.runtime->Frame(c.frame_sec);
    EXPECT_EQ(p.step_dts.size() - before, c.steps) << "frame of " << c.frame_sec << " s";
    EXPECT_FLOAT_EQ(p.frame_dts.back(), c.frame_sec) << "OnFrame sees the frame time";
  }
  EXPECT_EQ(s.clock.max_steps_per_frame, 8);
  for (float dt : p.step_dts) EXPECT_FLOAT_EQ(dt, 0.02f) << "OnPhysicsStep sees the step length";
}

TEST(Routines, RunAtOnceToTheFirstWaitAndResumeOnTheFrameThatReachesItsEnd) {
  ProbeHarness h;
  Probe& p = h.Add(h.Make("P"), "p");
  h.Start();
  ProbeLog().clear();
  p.Go(0.5f);
  p.Later(0.3f);
  EXPECT_THAT(ProbeLog(), ElementsAre("routine begins p"));
  // Indexed by frame number from 1, so slot 0 stays unused.
  std::vector<std::string> at_frame[6];
  for (int i = 1; i <= 5; ++i) {
    h.Frames(1, 0.1f);
    // Each entry copies the whole log so far. One entry after frame 2 means that nothing has
    // followed "routine begins p", and "ping p" still last after frame 4 means that the routine
    // has not ended early.
    at_frame[i] = ProbeLog();
  }
  EXPECT_EQ(at_frame[2].size(), 1u);
  EXPECT_EQ(at_frame[3].back(), "ping p") << "the delayed call at 0.3 s";
  EXPECT_EQ(at_frame[4].back(), "ping p");
  EXPECT_EQ(at_frame[5].back(), "routine ends p") << "the routine at 0.5 s";
}

TEST(Routines, ASceneLoadEndsRoutinesAndDelayedCalls) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(::testing::TempDir()) / "zt_engine_load_ends";
  fs::create_directories(dir / "scenes");
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // scene is loaded.
  std::ofstream(dir / "scenes" / "empty.json") << R"({"objects": []})";
  ProbeHarness h(TestOptions(dir.string()));
  Probe& p = h.Add(h.Make("P"), "p");
  h.Start();
  p.Go(0.1f);
  p.Later(0.1f);
  // One from Go and one from Later: delayed calls are counted together with routines.
  EXPECT_EQ(h.scene().PendingRoutines(), 2u);
  h.runtime->LoadSceneNow("empty");
  EXPECT_EQ(h.runtime->scene().PendingRoutines(), 0u);
  // Drops "routine begins p", logged before the load, so that an entry found below can only have
  // come after it.
  ProbeLog().clear();
  h.Frames(20);
  EXPECT_TRUE(ProbeLog().empty()) << "nothing of the old scene runs after the load";
}

}  // namespace
}  // namespace zt::test
