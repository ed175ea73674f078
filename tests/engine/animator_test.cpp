// An animation starts exactly at its first value and ends exactly at its last: a pulse
// back where it began, every other ease where it goes.
#include <gtest/gtest.h>

#include "engine/runtime.h"
#include "platform/animation.h"

namespace {

struct EndCase {
  zt::AnimTrack::Ease ease;
  float from, to, end;
};

TEST(Animator, TheEndsOfEveryEaseAreExact) {
  const EndCase cases[] = {
      {zt::AnimTrack::kPulse, 1.0f, 1.35f, 1.0f},  {zt::AnimTrack::kLinear, 0.1f, 0.7f, 0.7f},
      {zt::AnimTrack::kIn, 0.3f, 1.9f, 1.9f},      {zt::AnimTrack::kOut, 2.2f, 0.45f, 0.45f},
      {zt::AnimTrack::kInOut, 0.05f, 3.3f, 3.3f},  {zt::AnimTrack::kBack, 0.7f, 1.3f, 1.3f},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ease));
    zt::RuntimeOptions o;
    o.assets_dir = std::string(ZT_SOURCE_DIR) + "/assets";
    zt::Runtime rt(o);
    auto scene = std::make_unique<zt::Scene>(rt, "anim");
    zt::GameObject& obj = scene->CreateObject("Label");
    auto& a = obj.AddComponent<zt::Animator>();
    zt::AnimTrack track;
    track.property = zt::AnimTrack::kScale;
    track.ease = c.ease;
    track.from = {c.from, c.from, 0};
    track.to = {c.to, c.to, 0};
    a.states.push_back({"go", 0.25f, {track}});
    rt.AdoptScene(std::move(scene));

    a.Play("go");
    EXPECT_EQ(obj.transform().localScale().x, c.from);
    for (int i = 0; i < 20; ++i) rt.Frame(1.0f / 60);
    EXPECT_EQ(obj.transform().localScale().x, c.end);
    EXPECT_EQ(obj.transform().localScale().y, c.end);
  }
}

}  // namespace
