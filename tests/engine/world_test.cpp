// Trigger contacts through Box2D, transforms, find by name and tag, shapes gathered by tag, and cloning.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "engine/physics_world.h"
#include "engine/probe.h"

namespace zt::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Every collider in these tests is a trigger box one unit wide, so at scale 1 and unturned, two of
// them overlap when their centres are less than 1 apart on both axes. The reference is returned so
// a caller can change the box afterwards, as the Bar test does with its size.
BoxCollider& AddBox(GameObject& o, bool moving) {
  auto& c = o.AddComponent<BoxCollider>();
  c.isTrigger = true;
  c.moving = moving;
  c.size = {1, 1};
  return c;
}

// Mover waits at x = -5 and Wall stays at the origin, leaving a gap of 4 between the boxes, so a
// test gets no contact until it moves something. Both objects carry a probe, which lets a test
// check each side of a contact.
struct TriggerScene : ProbeHarness {
  TriggerScene() {
    mover = &Make("Mover");
    mover->transform().SetPosition({-5, 0, 0});
    AddBox(*mover, true);
    moverProbe = &Add(*mover, "m");
    wall = &Make("Wall");
    AddBox(*wall, false);
    wallProbe = &Add(*wall, "w");
    Start();
    // Starting the scene makes both probes log their create and start lines. Clearing here means
    // that whatever a test finds in the log came from its own steps.
    ProbeLog().clear();
  }
  GameObject *mover, *wall;
  Probe *moverProbe, *wallProbe;
};

TEST(Triggers, AMovingTriggerEnteringAStaticColliderReachesBothObjectsAfterTheStep) {
  TriggerScene t;
  t.Frames(2);
  EXPECT_TRUE(ProbeLog().empty());
  // The mover's box now covers x from -0.3 to 0.7 and the wall's from -0.5 to 0.5, so they overlap
  // after a single jump, without the mover having passed through the space between.
  t.mover->transform().SetPosition({0.2f, 0, 0});
  t.Frames(1);
  // Each line holds the id of the probe that was told and the name of the object it met. The match
  // is unordered because the test does not fix which side hears first.
  EXPECT_THAT(ProbeLog(), UnorderedElementsAre("enter m Wall", "enter w Mover"));
  t.Frames(5);
  EXPECT_EQ(t.moverProbe->entries, 1) << "staying inside is not a new entry";
}

TEST(Collect, GathersTheShapesOfOneTagInTheBox) {
  ProbeHarness h;
  const char* tags[] = {"Wall", "Collectible", "Wall", "", "Collectible", "Wall", "Gem"};
  for (int i = 0; i < 7; ++i) {
    GameObject& o = h.Make("O" + std::to_string(i));
    o.SetTag(tags[i]);
    // The seven boxes run from x = 0 to 9 and y = 0 to 2, all inside the queried box from (-1, -1)
    // to (20, 5). Position therefore excludes nothing and the counts depend on the tag alone:
    // indices 0, 2 and 5 are walls, index 6 is the gem.
    o.transform().SetPosition({static_cast<float>(i) * 1.5f, static_cast<float>(i % 3), 0});
    AddBox(o, false);
  }
  Scene& s = h.Start();
  h.Frames(1);
  std::vector<PhysicsWorld::Shape> walls;
  s.physics().Collect({-1, -1}, {20, 5}, "Wall", walls);
  EXPECT_EQ(walls.size(), 3u);
  std::vector<PhysicsWorld::Shape> gems;
  s.physics().Collect({-1, -1}, {20, 5}, "Gem", gems);
  EXPECT_EQ(gems.size(), 1u);
}

TEST(Triggers, DeactivatingRemovesTheColliderAndReactivatingWhileOverlappingIsANewEntry) {
  TriggerScene t;
  t.wall->SetActive(false);
  // The mover is put exactly where the inactive wall stands and stays there for the rest of the
  // test, so every entry counted below comes from the wall being switched on, not from movement.
  t.mover->transform().SetPosition({0, 0, 0});
  t.Frames(3);
  EXPECT_EQ(t.moverProbe->entries, 0) << "an inactive collider takes part in no contact";
  t.wall->SetActive(true);
  t.Frames(1);
  EXPECT_EQ(t.moverProbe->entries, 1);
  EXPECT_EQ(t.wallProbe->entries, 1);
  t.wall->SetActive(false);
  // A frame runs while the wall is off, so the overlap has ended as far as the physics step is
  // concerned before the wall returns and is counted again.
  t.Frames(1);
  t.wall->SetActive(true);
  t.Frames(1);
  EXPECT_EQ(t.moverProbe->entries, 2) << "each reactivation in overlap reports afresh";
}

TEST(Triggers, AnObjectDeactivatedByAnEarlierEntryOfTheSameStepIsSkipped) {
  TriggerScene t;
  GameObject& second = t.Make("Second");
  AddBox(second, false);
  second.transform().SetPosition({0.3f, 0, 0});
  // The probe switches its own object off inside the first OnTriggerEntry call, while the contact
  // with the other box from the same step is still to be delivered. The count stays at 1 only if
  // that second delivery checks the object's state again, whichever box comes first.
  t.moverProbe->deactivateSelfOnEntry = true;
  // This frame runs with the mover still at x = -5, so Second is already in the physics world
  // before the jump and both overlaps begin in the same step.
  t.Frames(1);
  t.mover->transform().SetPosition({0.1f, 0, 0});  // overlaps both in one step
  t.Frames(1);
  EXPECT_EQ(t.moverProbe->entries, 1);
  EXPECT_FALSE(t.mover->activeInHierarchy());
}

TEST(Triggers, AStaticColliderThatMovedAndTurnedIsMetWhereItIsNow) {
  TriggerScene t;
  GameObject& bar = t.Make("Bar");
  bar.SetActive(false);  // its shape is taken when it is enabled
  // The bar is 4 wide and 0.2 high, so a turn of 90 degrees changes its outline enough for the
  // positions below to tell the old shape from the new one.
  AddBox(bar, false).size = {4, 0.2f};
  bar.SetActive(true);
  bar.transform().SetPosition({0, 10, 0});
  t.Frames(1);
  // Turned upright and moved: the old place is empty, the new one is a wall.
  bar.transform().SetPosition({20, 0, 0});
  // Upright at (20, 0), the bar covers x from 19.9 to 20.1 and y from -2 to 2. Unturned it would
  // cover x from 18 to 22 and y from -0.1 to 0.1.
  bar.transform().SetEulerAngles({0, 0, 90});
  t.mover->transform().SetPosition({0, 10, 0});
  t.Frames(1);
  EXPECT_EQ(t.moverProbe->entries, 0);
  // The mover covers x from 20.4 to 21.4, which leaves a gap of 0.3 to the upright bar.
  t.mover->transform().SetPosition({20.9f, 1.5f, 0});  // beside the turned bar's end, outside its old shape
  t.Frames(1);
  EXPECT_EQ(t.moverProbe->entries, 0);
  // The mover's left edge is now at 20.0, inside the bar's 20.1, and its y range of 1 to 2 is
  // within the bar's height. An unturned bar would end at y = 0.1 and be missed, so this contact
  // proves the turn was taken over.
  t.mover->transform().SetPosition({20.5f, 1.5f, 0});  // touching it
  t.Frames(1);
  EXPECT_THAT(ProbeLog(), ::testing::Contains("enter m Bar"));
}

// A parent, its child and the child's child, live.
struct Chain : ProbeHarness {
  // These references are initialised in the order they are declared, and each object is made under
  // the one before it. Reordering them would pass a parent that does not exist yet. The
  // constructor body starts the scene only after all three are in place.
  GameObject& parent = Make("Parent");
  GameObject& child = Make("Child", &parent);
  GameObject& grandchild = Make("Grandchild", &child);
  Chain() { Start(); }
};

TEST(Transforms, AWorldPositionSetUnderATurnedScaledParentIsKeptAndFollowsIt) {
  Chain c;
  GameObject &parent = c.parent, &child = c.child, &grandchild = c.grandchild;
  parent.transform().SetPosition({3, 4, 0});
  parent.transform().SetEulerAngles({0, 0, 90});
  parent.transform().SetLocalScale({2, 2, 1});
  grandchild.transform().SetLocalPosition({1, 0, 0});
  (void)grandchild.transform().position();  // everything current: the next set is made in place
  // The offset from the parent is (2, 0). Undoing the 90 degree turn gives (0, -2), and dividing
  // by the scale of 2 gives the local position (0, -1) expected below.
  child.transform().SetPosition({5, 4, 0});
  EXPECT_NEAR(child.transform().position().x, 5, 1e-5);
  EXPECT_NEAR(child.transform().position().y, 4, 1e-5);
  EXPECT_NEAR(child.transform().localPosition().y, -1, 1e-5) << "(2, 0) in a parent turned 90 and scaled 2";
  // The grandchild's local (1, 0) is scaled to (2, 0) and turned to (0, 2) by the parent's
  // transform, which puts it at (5, 6).
  EXPECT_NEAR(grandchild.transform().position().x, 5, 1e-5) << "its own child moves with it";
  EXPECT_NEAR(grandchild.transform().position().y, 6, 1e-5);
  parent.transform().SetPosition({4, 4, 0});
  EXPECT_NEAR(child.transform().position().x, 6, 1e-5) << "and it still follows its parent";
  // With x scale 0 there is no local x that reaches the requested height, and the conversion would
  // divide by zero. The child's world y must come out as the parent's own 4 rather than as 9 or a
  // NaN.
  parent.transform().SetLocalScale({0, 2, 1});
  child.transform().SetPosition({9, 9, 0});
  EXPECT_NEAR(child.transform().position().y, 4, 1e-5) << "a parent flat along its own x (world y) pins that axis";
}

TEST(Transforms, AParentMovedInPlaceOffTheOriginCarriesItsChildren) {
  // A current parent at the origin, unturned, then moved or turned in place: its
  // children's world values follow it.
  for (int how = 0; how < 3; ++how) {
    // A new chain for each pass gives every case a parent that is still at the origin and
    // unturned.
    Chain c;
    c.child.transform().SetLocalPosition({1, 0, 0});
    (void)c.child.transform().position();
    Transform& p = c.parent.transform();
    if (how == 0) p.SetPosition({5, 0, 0});
    if (how == 1) p.SetEulerAngles({0, 0, 90});
    // The direction (0, 2) is not of unit length; only its heading of 90 degrees may count. The
    // child's local (1, 0) then lands at (5, 1), where a length leaking into the axes would place
    // it at (5, 2).
    if (how == 2) p.SetWorldPoseFacing({5, 0, 0}, {0, 2});
    Vector3 w = c.child.transform().position();
    EXPECT_NEAR(w.x, how == 0 ? 6 : (how == 1 ? 0 : 5), 1e-5) << how;
    EXPECT_NEAR(w.y, how == 0 ? 0 : 1, 1e-5) << how;
  }
}

TEST(Transforms, AFacingWorkedOutOnReadActsLikeAnAngleSetAtOnce) {
  // Segment under Holder at the origin. Each case sets a facing, then does what may come
  // next before the angle is read.
  enum Next { kRead, kHolderMoves, kTurnedAfter, kGainsChild, kHolderCloned };
  for (Next next : {kRead, kHolderMoves, kTurnedAfter, kGainsChild, kHolderCloned}) {
    ProbeHarness h;
    GameObject& holder = h.Make("Holder");
    GameObject& seg = h.Make("Segment", &holder);
    GameObject& loose = h.Make("Loose");
    Scene& s = h.Start();
    Transform& t = seg.transform();
    (void)t.position();
    // Straight down is -90 degrees, which reads back as 270. The angle is deliberately not read
    // here, so each case below acts on a transform that has only been given a direction.
    t.SetWorldPoseFacing({1, 2, 0}, {0, -3});
    float want = 270;
    Transform* read = &t;
    Vector3 at{1, 2, 0};
    // The segment must turn with its holder: 270 + 45 = 315, and its offset (1, 2) turned by 45
    // degrees becomes about (-0.707, 2.121), added to the holder's new x of 10.
    if (next == kHolderMoves) {
      holder.transform().SetPosition({10, 0, 0});
      holder.transform().SetEulerAngles({0, 0, 45});
      want = 315;
      at = {10 - 0.70710678f, 2.12132034f, 0};  // (1, 2) turned by 45
    }
    // A later angle must replace the pending facing entirely. The holder is unturned, so the local
    // 30 is also the world angle, and the position set with the facing stays.
    if (next == kTurnedAfter) {
      t.SetLocalAngle(30);
      want = 30;
    }
    // Passing false keeps the loose object's local values instead of its world pose. Its own angle
    // is 0, so it reads the segment's 270, and its position depends on the unread facing being
    // applied to children.
    if (next == kGainsChild) {
      loose.transform().SetParent(&t, false);
      loose.transform().SetLocalPosition({1, 0, 0});
      read = &loose.transform();
      at = {1, 1, 0};  // one along the facing, straight down
    }
    // The clone is made while the facing is still unread, so the copy must carry it along. The
    // holder's copy stands at (0, 5), which puts the segment's copy at (1, 7).
    if (next == kHolderCloned) {
      read = s.Clone(holder, {0, 5, 0}, {}).transform().GetChild(0);
      at = {1, 7, 0};
    }
    EXPECT_NEAR(read->eulerAngles().z, want, 1e-4) << next;
    EXPECT_NEAR(read->right().x, std::cos(want * kDeg2Rad), 1e-6) << next;
    EXPECT_NEAR(read->right().y, std::sin(want * kDeg2Rad), 1e-6) << next;
    EXPECT_NEAR(read->position().x, at.x, 1e-5) << next;
    EXPECT_NEAR(read->position().y, at.y, 1e-5) << next;
  }
  ProbeHarness h;
  GameObject& holder = h.Make("Holder");
  GameObject& seg = h.Make("Segment", &holder);
  h.Start();
  (void)seg.transform().position();
  seg.transform().SetWorldPoseFacing({1, 2, 0}, {});
  EXPECT_EQ(seg.transform().localAngle(), 0) << "a zero direction faces +x";
  EXPECT_EQ(seg.transform().right().x, 1);
}

// The engine's own sine and cosine stand in for the library's on every build, so they
// must be as good: within one float step of the exact value everywhere a game angle goes.
TEST(Transforms, SinCosAreWithinAFloatStepOfTheExactValue) {
  EXPECT_EQ(mathf::Sin(0), 0.0f);
  EXPECT_EQ(mathf::Cos(0), 1.0f);
  EXPECT_TRUE(std::signbit(mathf::Sin(-0.0f)));
  EXPECT_TRUE(std::isnan(mathf::Sin(NAN)) && std::isnan(mathf::Cos(INFINITY)));
  int off = 0;
  // The loop covers -4000 to 4000 degrees in steps of 0.01, about eleven turns each way.
  for (int i = -400000; i <= 400000; ++i) {  // every degree and its fractions, several turns either way
    float r = static_cast<float>(i) * 0.01f * kDeg2Rad;
    mathf::SinCosPair sc = mathf::SinCos(r);
    double s = std::sin(double(r)), c = std::cos(double(r));
    // The tolerance is the gap from the exact value, rounded to float, to the next float above it.
    // It shrinks with the value, so results near a zero crossing are held to a far tighter bound
    // than those near 1.
    ASSERT_LE(std::abs(sc.sin - s), std::nextafter(float(std::abs(s)), INFINITY) - float(std::abs(s))) << r;
    ASSERT_LE(std::abs(sc.cos - c), std::nextafter(float(std::abs(c)), INFINITY) - float(std::abs(c))) << r;
    // An angle is counted once if either its sine or its cosine differs from the exact value
    // rounded to float. Fewer than 100 of the 800,001 angles may do so.
    off += sc.sin != static_cast<float>(s) || sc.cos != static_cast<float>(c);
  }
  EXPECT_LT(off, 100) << "nearly every value is the correctly rounded one";
}

TEST(Transforms, Atan2MatchesTheLibraryAndKeepsItsQuadrantsAndZeros) {
  const float inf = INFINITY;
  struct Case {
    float y, x;
  } cases[] = {{0, 0},    {-0.0f, 0}, {0, -0.0f}, {-0.0f, -1}, {1, 0},   {-1, 0},   {0, -1},  {1, 1},
               {-1, -1},  {3, -4},    {1e-30f, 1}, {1, 1e-30f}, {inf, 1}, {1, -inf}, {inf, inf}};
  for (const Case& c : cases)
    EXPECT_NEAR(mathf::Atan2(c.y, c.x), std::atan2(c.y, c.x), 3e-7) << c.y << "," << c.x;
  // The comparison above treats -0 and 0 as equal, so the sign of the zero needs a check of its
  // own.
  EXPECT_EQ(std::signbit(mathf::Atan2(-0.0f, 1)), true);
  EXPECT_TRUE(std::isnan(mathf::Atan2(NAN, 1)));
  double worst = 0;
  for (int i = 0; i < 100000; ++i) {  // every direction, at several lengths
    double a = i * (2 * 3.141592653589793 / 100000);
    float len = i % 3 == 0 ? 1e-3f : (i % 3 == 1 ? 1.0f : 1e4f);
    float y = static_cast<float>(std::sin(a)) * len, x = static_cast<float>(std::cos(a)) * len;
    // The reference takes the same float y and x, widened to double. Rounding done while building
    // them is thus shared by both sides, and the difference measures only Atan2's own error.
    worst = std::max(worst, std::abs(mathf::Atan2(y, x) - std::atan2(double(y), double(x))));
  }
  EXPECT_LT(worst, 3e-7);
}

TEST(Transforms, ASpringStepLeavingZOutMatchesTheFullSumBitForBit) {
  // A finite speed limit too large to bind takes the full sum over all three lanes.
  auto bits = [](Vector3 v) { return std::array{std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y), std::bit_cast<uint32_t>(v.z)}; };
  const float inf = INFINITY, nan = NAN;
  const float zs[] = {0, -0.0f, 2.5f, -1e30f, inf, nan};
  const float vzs[] = {0, -0.0f, 0.5f};
  const float dts[] = {0.02f, 0, -0.0f, -0.02f, 1e30f, inf, nan};
  struct Plane {
    Vector2 from, to, speed;
  } planes[] = {{{0, 0}, {1, 2}, {0, 0}}, {{3, -1}, {3.1f, -1}, {-40, 7}} /* overshoots */, {{1, 1}, {1, 1}, {0, 0}}};
  int planar = 0;
  for (float dt : dts)
    for (float z : zs)
      for (float tz : {z, 1.0f})
        for (float vz : vzs)
          for (const Plane& p : planes) {
            mathf::SmoothDampRate k;
            k.Set(0.2f, dt);
            Vector3 from{p.from.x, p.from.y, z}, to{p.to.x, p.to.y, tz};
            // SmoothDamp updates the velocity it is given, so each call needs its own copy of the
            // same starting value.
            Vector3 v_fast{p.speed.x, p.speed.y, vz}, v_full = v_fast;
            // This counts the inputs that meet the conditions for leaving z out. Without the check
            // after the loops, the test could pass with both calls taking the full sum every time.
            planar += k.planar && mathf::OnPlane(from, to, v_fast);
            Vector3 fast = mathf::SmoothDamp(from, to, v_fast, k);
            Vector3 full = mathf::SmoothDamp(from, to, v_full, k, 3.4e38f);
            SCOPED_TRACE(testing::Message() << "dt " << dt << " z " << z << " -> " << tz << " vz " << vz << " from " << p.from.x);
            // Bits are compared because NaN is unequal to itself and -0 equals 0, so a plain
            // comparison would reject matching NaNs and miss a changed sign of zero.
            EXPECT_EQ(bits(fast), bits(full));
            EXPECT_EQ(bits(v_fast), bits(v_full));
          }
  EXPECT_GT(planar, 0);
}

TEST(Transforms, AWorldAngleTurnsTheAxesAndPlacesChildrenAlongIt) {
  Chain c;
  GameObject &parent = c.parent, &child = c.child, &grandchild = c.grandchild;
  grandchild.transform().SetLocalPosition({1, 0, 0});
  // The child is asked for a world angle of 135 under both parents. With the parent at 30 its
  // local angle has to come out as 105, so writing the world angle straight into the local one
  // passes only the first round.
  for (float parent_angle : {0.0f, 30.0f}) {
    parent.transform().SetEulerAngles({0, 0, parent_angle});
    float deg = 135, rad = deg * kDeg2Rad;
    child.transform().SetEulerAngles({0, 0, deg});
    EXPECT_NEAR(child.transform().eulerAngles().z, 135, 1e-4) << parent_angle;
    Vector3 r = child.transform().right();
    EXPECT_NEAR(r.x, std::cos(rad), 1e-6) << parent_angle;
    EXPECT_NEAR(r.y, std::sin(rad), 1e-6) << parent_angle;
    Vector3 g = grandchild.transform().position();
    EXPECT_NEAR(g.x, std::cos(rad), 1e-5) << "a child is placed along the set heading";
    EXPECT_NEAR(g.y, std::sin(rad), 1e-5);
    parent.transform().SetEulerAngles({0, 0, parent_angle + 10});  // the parent turns on: so does the child
    EXPECT_NEAR(child.transform().eulerAngles().z, 145, 1e-4);
    EXPECT_NEAR(child.transform().right().x, std::cos(145 * kDeg2Rad), 1e-5);
  }
}

TEST(Triggers, AStandingMoverMeetsCollidersThatAppearOrArriveAndForgetsDestroyedOnes) {
  TriggerScene t;
  // From here the mover stands still, so each contact below must be found through a change in the
  // other collider.
  t.mover->transform().SetPosition({30, 0, 0});
  GameObject& near = t.Make("Near");
  AddBox(near, false);
  // The centres are 1.6 apart, which leaves a gap of 0.6 between the boxes.
  near.transform().SetPosition({31.6f, 0, 0});  // just out of reach
  t.Frames(3);
  EXPECT_EQ(t.moverProbe->entries, 0);
  t.scene().Destroy(near);  // gone while the mover knows it as near
  t.Frames(1);
  GameObject& appears = t.Make("Appears");
  AddBox(appears, false);
  appears.transform().SetPosition({30.5f, 0.5f, 0});
  t.Frames(1);
  EXPECT_THAT(ProbeLog(), ::testing::Contains("enter m Appears")) << "created where the mover stands";
  t.wall->transform().SetPosition({29.5f, -0.5f, 0});
  t.Frames(1);
  EXPECT_THAT(ProbeLog(), ::testing::Contains("enter m Wall")) << "moved from afar onto the mover";
  // The two entries are Appears and Wall. A third would mean that the destroyed box, or a contact
  // that merely continued, had been reported.
  EXPECT_EQ(t.moverProbe->entries, 2);
}

TEST(Transforms, EulerZIsFoldedIntoZeroTo360) {
  ProbeHarness h;
  GameObject& o = h.Make("O");
  h.Start();
  struct Case {
    float set, want;
  } cases[] = {{-45, 315}, {720, 0}, {360, 0}, {-360, 0}, {405, 45}, {-90, 270}, {359.5f, 359.5f}, {0, 0}};
  for (const Case& c : cases) {
    o.transform().SetEulerAngles({0, 0, c.set});
    EXPECT_NEAR(o.transform().eulerAngles().z, c.want, 1e-3) << "set " << c.set;
  }
  // In float, adding 360 to any of these rounds to exactly 360, since neighbouring floats there
  // are about 0.00003 apart. The fold has to catch that case for the result to stay below 360.
  for (float tiny : {-0.00001f, -1e-7f, -1e-30f}) {
    o.transform().SetEulerAngles({0, 0, tiny});
    float z = o.transform().eulerAngles().z;
    EXPECT_GE(z, 0.0f) << tiny;
    EXPECT_LT(z, 360.0f) << tiny;
  }
}

TEST(Transforms, AFoldedAngleIsTheLibrarysFoldBitForBit) {
  // fmod keeps the sign of its input, hence the added 360 for negatives and the second check for a
  // sum that rounds up to 360. An input of -360 leaves -0, which is not below zero and is returned
  // as it is, so the bit comparison expects -0 too.
  auto by_fmod = [](float deg) {
    float a = std::fmod(deg, 360.0f);
    if (a < 0) a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
  };
  for (float deg : {0.0f, -0.0f, 45.5f, -45.5f, std::nextafter(360.0f, 0.0f), std::nextafter(-360.0f, 0.0f), 360.0f,
                    -360.0f, 1e-30f, -1e-30f, 720.25f, -1e9f, 1e9f, INFINITY, -INFINITY, NAN}) {
    float got = mathf::NormalizeAngle(deg), want = by_fmod(deg);
    if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << deg;
    else EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << deg;
  }
}

TEST(Transforms, UpParentChildAndReparentingKeepingTheWorldPosition) {
  ProbeHarness h;
  GameObject& parent = h.Make("Parent");
  GameObject& child = h.Make("Child", &parent);
  GameObject& loose = h.Make("Loose");
  h.Start();

  Vector3 up0 = parent.transform().up();
  EXPECT_NEAR(up0.x, 0, 1e-6);
  EXPECT_NEAR(up0.y, 1, 1e-6);
  parent.transform().SetEulerAngles({0, 0, 90});
  Vector3 up90 = parent.transform().up();
  EXPECT_NEAR(up90.x, -1, 1e-6) << "a positive angle turns up toward -x";
  EXPECT_NEAR(up90.y, 0, 1e-6);

  parent.transform().SetPosition({10, 0, 0});
  // Under a parent at (10, 0) turned by 90 degrees, the local (1, 0) points along world y, giving
  // (10, 1).
  child.transform().SetLocalPosition({1, 0, 0});
  Vector3 w = child.transform().position();
  EXPECT_NEAR(w.x, 10, 1e-5);
  EXPECT_NEAR(w.y, 1, 1e-5);
  EXPECT_NEAR(child.transform().eulerAngles().z, 90, 1e-4);

  loose.transform().SetPosition({5, 5, 2});
  // Passing true keeps the world position, so the local one is worked out anew from the turned
  // parent. The parent's later move by 1 in x then carries the object from 5 to 6.
  loose.transform().SetParent(&parent.transform(), true);
  Vector3 kept = loose.transform().position();
  EXPECT_NEAR(kept.x, 5, 1e-4);
  EXPECT_NEAR(kept.y, 5, 1e-4);
  EXPECT_NEAR(kept.z, 2, 1e-4);
  parent.transform().SetPosition({11, 0, 0});
  EXPECT_NEAR(loose.transform().position().x, 6, 1e-4) << "and it follows its new parent";
}

TEST(Find, TheSameNameAskedAgainAndAgainFollowsEveryChange) {
  ProbeHarness h;
  GameObject& first = h.Make("Holder");
  GameObject& second = h.Make("Holder");
  h.Make("Other");
  Scene& s = h.Start();
  std::string asked = "Holder";  // one buffer, asked again with other contents below

  EXPECT_EQ(s.Find(asked), &first);
  // The repeated question must get the same answer as the first. The changes that follow check
  // that a remembered result is dropped when its object is hidden or renamed, or when the buffer
  // holds another name.
  EXPECT_EQ(s.Find(asked), &first);
  first.SetActive(false);
  EXPECT_EQ(s.Find(asked), &second) << "the one found went, the other answers";
  second.SetActive(false);
  EXPECT_EQ(s.Find(asked), nullptr);
  second.SetActive(true);
  EXPECT_EQ(s.Find(asked), &second);

  asked = "Absent";
  EXPECT_EQ(s.Find(asked), nullptr) << "same buffer, another name";
  asked = "Holder";
  EXPECT_NE(s.Find("Other"), nullptr);
  EXPECT_EQ(s.Find(asked), &second) << "back after another name";

  // This name was looked up before and not found, so a remembered miss must give way once an
  // object with that name exists.
  GameObject& late = h.Make("Absent");
  EXPECT_EQ(s.Find("Absent"), &late) << "a name missing before";
  second.SetName("Renamed");
  EXPECT_EQ(s.Find(asked), nullptr);
  EXPECT_EQ(s.Find("Renamed"), &second);
}

TEST(Find, ByNameAndTagOnlyActiveObjectsThroughRenameAndReactivation) {
  ProbeHarness h;
  GameObject& a = h.Make("Alpha");
  a.SetTag("Gem");
  GameObject& hidden = h.Make("Hidden");
  hidden.SetTag("Wall");
  hidden.SetActive(false);
  Scene& s = h.Start();

  EXPECT_EQ(s.Find("Alpha"), &a);
  EXPECT_EQ(s.FindWithTag("Gem"), &a);
  EXPECT_EQ(s.Find("Hidden"), nullptr);
  EXPECT_EQ(s.FindWithTag("Wall"), nullptr);

  a.SetName("Beta");
  EXPECT_EQ(s.Find("Alpha"), nullptr);
  EXPECT_EQ(s.Find("Beta"), &a);
  a.SetTag("Collectible");
  EXPECT_EQ(s.FindWithTag("Gem"), nullptr);
  EXPECT_EQ(s.FindWithTag("Collectible"), &a);

  a.SetActive(false);
  EXPECT_EQ(s.Find("Beta"), nullptr);
  EXPECT_EQ(s.FindWithTag("Collectible"), nullptr);
  a.SetActive(true);
  EXPECT_EQ(s.Find("Beta"), &a);
  hidden.SetActive(true);
  EXPECT_EQ(s.FindWithTag("Wall"), &hidden);

  a.SetActive(false);
  // The new name has to take effect even though the object cannot be found at this moment: on
  // return it answers to Gamma, and the old name Beta must stay gone.
  a.SetName("Gamma");  // renamed while hidden
  a.SetActive(true);
  EXPECT_EQ(s.Find("Gamma"), &a);
  EXPECT_EQ(s.Find("Beta"), nullptr);
}

TEST(Find, PathTellsApartTwoActiveObjectsOfTheSameName) {
  ProbeHarness h;
  GameObject& shop = h.Make("Shop");
  GameObject& shopClose = h.Make("Close", &h.Make("Panel", &shop));
  GameObject& settings = h.Make("Settings");
  GameObject& settingsClose = h.Make("Close", &settings);
  Scene& s = h.Start();
  EXPECT_EQ(s.FindPath("Settings/Close"), &settingsClose);
  // A path may begin below the root, as Panel is itself a child of Shop, but each further name
  // must be a direct child of the one before it.
  EXPECT_EQ(s.FindPath("Panel/Close"), &shopClose);
  EXPECT_EQ(s.FindPath("Shop/Panel/Close"), &shopClose);
  EXPECT_EQ(s.FindPath("Shop/Close"), nullptr) << "a path names direct parents";
  // Hiding the parent also hides the Close button beneath it, which leaves the shop's button as
  // the only active match for the bare name.
  settings.SetActive(false);
  EXPECT_EQ(s.FindPath("Settings/Close"), nullptr);
  EXPECT_EQ(s.FindPath("Close"), &shopClose);
}

TEST(Clone, FieldsCopiedInnerReferencesRemappedOuterKeptAndCreatedAtOnce) {
  ProbeHarness h;
  GameObject& outside = h.Make("Outside");
  GameObject& root = h.Make("Root");
  root.SetTag("Gem");
  Probe& rp = h.Add(root, "root");
  rp.value = 42;
  rp.target = &outside;
  GameObject& kid = h.Make("Kid", &root);
  kid.transform().SetLocalPosition({0, 2, 0});
  Probe& kp = h.Add(kid, "kid");
  kp.target = &root;
  // The root becomes a template before the scene starts, so neither probe gets its create hook and
  // the log is still empty when the clone is made.
  h.building->MakeTemplate(root);
  Scene& s = h.Start();
  EXPECT_TRUE(ProbeLog().empty()) << "a template is never live";

  GameObject& copy = s.Clone(root, {10, 0, 0}, {0, 0, 90});
  // The root's line shows 42, so the fields were copied before OnCreate ran. The kid kept its
  // default of 1. Both lines are there as soon as Clone returns, root first, while the start hooks
  // are seen only after the next frame.
  EXPECT_THAT(ProbeLog(), ElementsAre("create root 42", "create kid 1"));
  Probe* cp = copy.GetComponent<Probe>();
  ASSERT_NE(cp, nullptr);
  EXPECT_NE(cp, &rp);
  EXPECT_EQ(cp->value, 42);
  EXPECT_EQ(cp->target, &outside) << "a reference outside the template is kept";
  EXPECT_EQ(copy.tag(), "Gem");
  ASSERT_EQ(copy.transform().childCount(), 1);
  GameObject& copyKid = copy.transform().GetChild(0)->gameObject();
  EXPECT_EQ(copyKid.GetComponent<Probe>()->target, &copy) << "a reference inside is remapped to the clone";
  // The kid's local (0, 2) turned by 90 degrees becomes (-2, 0), and 10 - 2 = 8.
  EXPECT_NEAR(copyKid.transform().position().x, 8, 1e-4) << "the child turns with its rotated root";
  EXPECT_EQ(kp.target, &root) << "the template is untouched";
  h.Frames(1);
  EXPECT_EQ(ProbeLog().back(), "start kid");
}

}  // namespace
}  // namespace zt::test

namespace zt::test {
namespace {

// A long run plays far more sounds than any log would keep: the count stays exact and
// costs nothing per sound.
TEST(Sounds, EveryPlayIsCountedPastAnyLogLength) {
  Harness h;
  GameObject& o = h.Make("speaker");
  AudioSource& a = o.AddComponent<AudioSource>();
  a.clip = h.runtime->FindClip("gem");
  h.Start();
  // Play is called again without waiting for the previous sound to end, and every call must count,
  // both in the runtime's total and in the source's own. The Stop afterwards must leave both
  // counts alone.
  for (int i = 0; i < 150000; ++i) a.Play();
  a.Stop();
  EXPECT_EQ(h.runtime->sounds_played(), 150000u);
  EXPECT_EQ(a.playCount(), 150000u);
}

}  // namespace
}  // namespace zt::test
