// libFuzzer target: any bytes as the scene, and if it loads, bring it to life and run
// two seconds of frames with touches: whatever a scene file holds, it is refused with
// a LoadError or it runs; it never crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "clients/house_ads.h"
#include "engine/runtime.h"
#include "game/register.h"
#include "platform/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zt::RuntimeOptions o;
  o.assets_dir = ZT_FUZZ_ASSETS;
  zt::Runtime runtime(o);
  zt::RegisterGameComponents(runtime.registry());
  zt::RegisterClientComponents(runtime.registry());
  auto scene = std::make_unique<zt::Scene>(runtime, "main");
  try {
    zt::LoadSceneText(*scene, "scenes/main.json", std::string(reinterpret_cast<const char*>(data), size));
  } catch (const zt::LoadError&) {
    return 0;
  }
  zt::Scene& s = runtime.AdoptScene(std::move(scene));
  for (int frame = 0; frame < 120 && !runtime.quitting(); ++frame) {
    if (frame % 20 == 0)
      if (auto* t = runtime.scene().FindComponent<zt::TouchArea>()) (frame % 40 == 0) ? t->Down() : t->Up();
    runtime.Frame(1.0f / 60.0f);
  }
  (void)s;
  return 0;
}
