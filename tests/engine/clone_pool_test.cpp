// Burst clones that end themselves are parked and reused by the next clone of the
// same original: the count of objects stays put and the reused clone starts afresh.
#include <gtest/gtest.h>

#include "engine/runtime.h"
#include "platform/particles.h"

namespace {

TEST(ClonePool, AnEndedBurstIsReusedAndRestartsItsParticles) {
  zt::RuntimeOptions o;
  o.assets_dir = std::string(ZT_SOURCE_DIR) + "/assets";
  zt::Runtime rt(o);
  auto scene = std::make_unique<zt::Scene>(rt, "pool");
  zt::GameObject& templ = scene->CreateObject("Burst");
  auto& e = templ.AddComponent<zt::ParticleEmitter>();
  e.burst = 5;
  e.lifetime = 0.1f;
  e.destroyWhenDone = true;
  scene->MakeTemplate(templ);
  zt::Scene& s = rt.AdoptScene(std::move(scene));
  size_t before = s.ObjectCount();

  zt::GameObject* first = &s.Clone(templ, {1, 2, 0}, {});
  EXPECT_EQ(first->GetComponent<zt::ParticleEmitter>()->alive(), 5);
  EXPECT_EQ(s.ObjectCount(), before + 1);
  for (int i = 0; i < 30; ++i) rt.Frame(1.0f / 60);  // the burst ends itself
  EXPECT_EQ(s.ObjectCount(), before);

  zt::GameObject* second = &s.Clone(templ, {3, 4, 0}, {});
  EXPECT_EQ(second, first) << "the parked clone is reused";
  EXPECT_EQ(second->GetComponent<zt::ParticleEmitter>()->alive(), 5);
  EXPECT_FLOAT_EQ(second->transform().position().x, 3);
  EXPECT_TRUE(second->activeInHierarchy());
  for (int i = 0; i < 30; ++i) rt.Frame(1.0f / 60);
  EXPECT_EQ(s.ObjectCount(), before);
}

}  // namespace
