// An animation starts exactly at its first value and ends exactly at its last: a pulse
// back where it began, every other ease where it goes.
#include <gtest/gtest.h>

#include "support/fixture.h"

namespace zt::test {
namespace {

struct EndCase {
  AnimTrack::Ease ease;
  float from, to, end;
};

TEST(Animator, TheEndsOfEveryEaseAreExact) {
  const EndCase cases[] = {
      {AnimTrack::kPulse, 1.0f, 1.35f, 1.0f},  {AnimTrack::kLinear, 0.1f, 0.7f, 0.7f},
      {AnimTrack::kIn, 0.3f, 1.9f, 1.9f},      {AnimTrack::kOut, 2.2f, 0.45f, 0.45f},
      {AnimTrack::kInOut, 0.05f, 3.3f, 3.3f},  {AnimTrack::kBack, 0.7f, 1.3f, 1.3f},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ease));
    Harness h;
    GameObject& label = h.Make("Label");
    Animator& a = AddAnimator(label, {"go"});
    AnimTrack track;
    track.property = AnimTrack::kScale;
    track.ease = c.ease;
    track.from = {c.from, c.from, 0};
    track.to = {c.to, c.to, 0};
    a.states[0].duration = 0.25f;
    a.states[0].tracks = {track};
    h.Start();

    a.Play("go");
    EXPECT_EQ(label.transform().localScale().x, c.from);
    h.Run(0.4);
    EXPECT_EQ(label.transform().localScale().x, c.end);
    EXPECT_EQ(label.transform().localScale().y, c.end);
  }
}

}  // namespace
}  // namespace zt::test
