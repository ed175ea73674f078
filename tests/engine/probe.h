#pragma once
// A component that writes what happens to it into one shared log, so a test can read
// the order of hooks, steps, routines and contacts.
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/physics.h"
#include "support/fixture.h"

namespace zt::test {

inline std::vector<std::string>& ProbeLog() {
  static std::vector<std::string> log;
  return log;
}

class Probe : public Component {
 public:
  std::string id;
  int value = 1;  // construction default; scene files override it
  GameObject* target = nullptr;
  bool logFrames = false;             // one line per step and frame, with its delta time
  bool deactivateSelfOnEntry = false;
  int entries = 0;
  std::vector<float> step_dts, frame_dts;

  void OnCreate() override { Write("create " + id + " " + std::to_string(value)); }
  void OnStart() override { Write("start " + id); }
  void OnFrame() override {
    frame_dts.push_back(deltaTime());
    if (logFrames) Write("frame " + id);
  }
  void OnPhysicsStep() override {
    step_dts.push_back(deltaTime());
    if (logFrames) Write("step " + id);
  }
  void OnTriggerEntry(Collider& other) override {
    ++entries;
    Write("enter " + id + " " + other.gameObject().name());
    if (deactivateSelfOnEntry) gameObject().SetActive(false);
  }
  void Ping() { Write("ping " + id); }
  void Go(float seconds) { StartRoutine(Waiter(seconds)); }
  void Later(float seconds) { CallLater("Ping", seconds); }

  static void Describe(TypeBuilder<Probe>& t) {
    t.Field("id", &Probe::id).Field("value", &Probe::value).Field("target", &Probe::target).Operation("Ping", &Probe::Ping);
  }

 private:
  void Write(std::string line) { ProbeLog().push_back(std::move(line)); }
  Routine Waiter(float seconds) {
    Write("routine begins " + id);
    co_await Seconds(seconds);
    Write("routine ends " + id);
  }
};

/// The engine with Probe registered and the log cleared.
struct ProbeHarness : Harness {
  explicit ProbeHarness(RuntimeOptions o = TestOptions()) : Harness(nullptr, std::move(o)) {
    runtime->registry().Add<Probe>("Probe");
    ProbeLog().clear();
  }
  Probe& Add(GameObject& o, std::string id) {
    auto& p = o.AddComponent<Probe>();
    p.id = std::move(id);
    return p;
  }
};

}  // namespace zt::test
