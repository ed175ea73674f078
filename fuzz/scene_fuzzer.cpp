// libFuzzer target: any bytes as the scene file; a LoadError is fine, a crash is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "clients/house_ads.h"
#include "engine/runtime.h"
#include "game/register.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::Runtime* runtime = [] {
    zt::RuntimeOptions o;
    o.assets_dir = ZT_FUZZ_ASSETS;
    auto* rt = new zt::Runtime(o);
    zt::RegisterGameComponents(rt->registry());
    zt::RegisterClientComponents(rt->registry());
    return rt;
  }();
  auto scene = std::make_unique<zt::Scene>(*runtime, "fuzz");
  try {
    zt::LoadSceneText(*scene, "scenes/fuzz.json", std::string(reinterpret_cast<const char*>(data), size));
  } catch (const zt::LoadError&) {
  }
  return 0;
}
