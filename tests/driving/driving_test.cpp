// The player car, its pickups and tail, the shadow car, the camera and spinning props,
// on the small game scene of tests/support.
#include <gtest/gtest.h>

#include "game/driving/Rotation.h"
#include "support/fixture.h"

namespace zt::test {
namespace {

// Drives the game in process, frame by frame, and checks the objects' state between frames. The
// GameWorld tests follow one order: fields that Start reads are set first, Start readies the
// scene, OpenGate lets the car move, then taps and Frames play the run. Pickup and wall contacts
// are mostly made by passing OnTriggerEntry an object placed at (50, 50), far from the car, so the
// contact happens when the test says and not through the physics. Headings are compared as signed
// angles, so 315 reads as -45; positive is a turn to the left.
float Heading(const Transform& t) {
  float z = t.eulerAngles().z;
  return z > 180 ? z - 360 : z;
}

TEST(Controller, FetchAngleTurnsThePlatformAngleIntoTheSignedSteeringAngle) {
  struct Case {
    int angle_in_degrees;
    float in, want;
  } cases[] = {{45, 300, -60}, {45, 45, 45}, {45, 90, 90}, {45, 270, -90}, {30, 180, 30},
               {30, 100, 30},  {45, 0, 0},   {45, 359.5f, -0.5f}};
  for (const Case& c : cases) {
    Controller car;
    car.AngleInDegrees = c.angle_in_degrees;
    Shadow shadow;
    shadow.AngleInDegrees = c.angle_in_degrees;
    EXPECT_FLOAT_EQ(car.FetchAngle(c.in), c.want) << c.in;
    EXPECT_FLOAT_EQ(shadow.FetchAngle(c.in), c.want) << c.in << " (shadow)";
  }
}

// The speed climbs from 1 to 10 by 0.01 a physics step, so it takes 9 / 0.01 = 900 steps at either
// step length: 18 s at 0.02 but only 9 s at 0.01. Scaling the increment by the step time would
// break this.
TEST(Controller, TheRampCountsStepsNotSeconds) {
  for (float step : {0.02f, 0.01f}) {
    RuntimeOptions o = TestOptions();
    o.step_sec = step;
    GameWorld w(nullptr, o);
    w.Start();
    w.OpenGate();
    int steps = 0;
    // The small allowance absorbs the rounding of hundreds of float additions, which could
    // otherwise cost one step more. The limit of 2000 ends the loop if the speed never gets there.
    while (w.car->CurrentForwardSpeed < 10 - 1e-3f && steps < 2000) {
      w.Frames(1, step);
      ++steps;
    }
    EXPECT_EQ(steps, 900) << "step " << step;
    w.Frames(50, step);
    EXPECT_LE(w.car->CurrentForwardSpeed, 10.01f + 1e-3f) << "at most one increment above";
    float cruising = w.car->CurrentForwardSpeed;
    // Once the ramp has ended the speed must stay exactly the same, so this comparison has no
    // tolerance.
    w.Frames(10, step);
    EXPECT_EQ(w.car->CurrentForwardSpeed, cruising);
  }
}

// The car sets off at speed 1 and the ramp only ever raises it, so a ForwardSpeed of 0.5 does not
// slow it down. With no tap the heading stays at -45, the path is a straight line, and its length
// equals speed times time.
TEST(Controller, AForwardSpeedOfOneOrLessNeverRamps) {
  for (float speed : {1.0f, 0.5f}) {
    GameWorld w;
    w.car->ForwardSpeed = speed;
    w.Start();
    w.OpenGate();
    Vector3 from = w.car->transform().position();
    w.Frames(100);
    EXPECT_FLOAT_EQ(w.car->CurrentForwardSpeed, 1);
    Vector3 d = w.car->transform().position() - from;
    EXPECT_NEAR(d.magnitude(), 2.0f, 0.02f) << "1 unit per second for 2 s";
  }
}

TEST(Controller, WaitsForTheGateAndTheGameplayScreenAndTurnsTowardAHeldScreenAtOnce) {
  GameWorld w;
  w.Start();
  Transform& t = w.car->transform();
  EXPECT_FLOAT_EQ(Heading(t), -45) << "Init heads right, as if released";
  // The press comes while the gate is shut and is not repeated later, so the turn at the end also
  // shows that a held finger is remembered through the wait.
  w.car->OnClickTapDown();
  w.Frames(20);
  EXPECT_FLOAT_EQ(t.position().x, -2);
  EXPECT_FLOAT_EQ(t.position().y, -7.27f);

  w.menu->start = 1;
  w.events->CurrentScreen = 1;
  w.Frames(5);
  EXPECT_FLOAT_EQ(t.position().y, -7.27f) << "the game-over screen holds the car";

  w.events->CurrentScreen = 0;
  w.Frames(1);
  // One 0.02 s step covers 0.02 * 6 = 0.12 of the remaining angle. From -45 to +45 that is 90 *
  // 0.12 = 10.8 degrees, which leaves the heading at -34.2.
  EXPECT_NEAR(Heading(t), -45 + 90 * 0.12f, 1e-3) << "the first driving step turns toward +45";
  EXPECT_GT(t.position().y, -7.27f);
}

// The share of the remaining angle turned in a step is 6 times the step length: 0.12 at 0.02 s,
// exactly 1 at 1/6 s, and 1.2 at 0.2 s. The last must be held to 1, or the car would swing past 45
// and back.
TEST(Controller, TheHeadingApproachesTheTargetAndNeverPassesIt) {
  struct Case {
    float step;
    int steps_to_reach;  // 0: never exactly
  } cases[] = {{0.02f, 0}, {1.0f / 6, 1}, {0.2f, 1}};
  for (const Case& c : cases) {
    RuntimeOptions o = TestOptions();
    o.step_sec = c.step;
    GameWorld w(nullptr, o);
    w.Start();
    w.OpenGate();
    w.car->OnClickTapDown();
    float last = Heading(w.car->transform());
    for (int i = 0; i < 300; ++i) {
      w.Frames(1, c.step);
      float now = Heading(w.car->transform());
      ASSERT_LE(now, 45.0f) << "step " << c.step;
      ASSERT_GE(now, last);
      last = now;
      if (c.steps_to_reach && i + 1 == c.steps_to_reach) EXPECT_FLOAT_EQ(now, 45) << "step " << c.step;
    }
    // The way back to -45 is checked too, since a limit that worked in one direction only would
    // pass the first half.
    w.car->OnClickTapUp();
    for (int i = 0; i < 300; ++i) {
      w.Frames(1, c.step);
      ASSERT_GE(Heading(w.car->transform()), -45.0f);
    }
  }
}

// The tail length is the smaller of the pool and the number collected: 5 pickups with a pool of 3
// give a tail of 3 but still a score of 5. A pool of 0 must work as well, with no segment to seat.
TEST(Pickups, TheTailPoolAndCollectibles) {
  struct Case {
    int pool;
    int collectibles;
    int tail;
  } cases[] = {{0, 3, 0}, {3, 2, 2}, {3, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("pool " + std::to_string(c.pool));
    GameWorld w;
    // The pool is filled during Start, so its size has to be set before that.
    w.car->TailPoolCount = c.pool;
    Scene& s = w.Start();
    EXPECT_EQ(w.car->tailParts.size(), static_cast<size_t>(c.pool));
    for (Transform* t : w.car->tailParts) EXPECT_FALSE(t->gameObject().activeSelf());
    // Counted after Start, when the pool's segments already exist. A collected pickup is only
    // switched off and still counts as an object, so 5 collectibles add 10: the pickups and their
    // bursts.
    size_t objects = s.ObjectCount();
    for (int i = 0; i < c.collectibles; ++i) {
      Collider& pickup = w.Thing("Collectible", {50, 50, 0});
      w.car->OnTriggerEntry(pickup);
      EXPECT_FALSE(pickup.gameObject().activeSelf());
    }
    EXPECT_EQ(w.data->Score, c.collectibles);
    EXPECT_EQ(w.car->TailCount, c.tail);
    EXPECT_EQ(w.runLabel->text(), std::to_string(c.collectibles));
    EXPECT_EQ(w.sfxCollectible->playCount(), static_cast<uint32_t>(c.collectibles));
    // Only the pickups and one burst clone per collectible were made; no tail clones.
    EXPECT_EQ(s.ObjectCount(), objects + 2 * static_cast<size_t>(c.collectibles));
  }
}

TEST(Pickups, EachCollectibleSeatsTheNextSegmentOnItsLeader) {
  GameWorld w;
  w.Start();
  w.OpenGate();
  w.Frames(30);
  w.car->OnTriggerEntry(w.Thing("Collectible", {50, 50, 0}));
  Transform& s0 = *w.car->tailParts[0];
  EXPECT_EQ(s0.position(), w.car->transform().position()) << "segment 0 exactly on the car";
  EXPECT_TRUE(s0.gameObject().activeInHierarchy());
  // These frames let segment 0 drop back from the car. Without them the two would share one
  // position, and the next check could not tell which of them segment 1 was seated on.
  w.Frames(30);
  Vector3 at = s0.position();
  w.car->OnTriggerEntry(w.Thing("Collectible", {50, 50, 0}));
  EXPECT_EQ(w.car->tailParts[1]->position(), at) << "segment 1 exactly on segment 0";
}

TEST(Pickups, AGemChangesNeitherScoreNorTail) {
  GameWorld w;
  w.Start();
  Collider& gem = w.Thing("Gem", {50, 50, 0});
  w.car->OnTriggerEntry(gem);
  EXPECT_EQ(w.data->Gems, 1);
  EXPECT_EQ(w.runtime->settings().GetInt("Gems"), 1) << "stored at once";
  EXPECT_EQ(w.data->Score, 0);
  EXPECT_EQ(w.car->TailCount, 0);
  EXPECT_EQ(w.sfxGem->playCount(), 1u);
  EXPECT_FALSE(gem.gameObject().activeSelf());
}

// The marker stays active after a contact, unlike a pickup, and the handler itself does not guard
// against repeats. Moving the track once per contact therefore rests on the physics reporting an
// entry only when the overlap begins.
TEST(Pickups, EachSpawnMarkerContactMovesTheTrackOnOnce) {
  GameWorld w;
  w.car->ForwardSpeed = 1;  // slow, so the car stays inside the marker for many steps
  w.Start();
  w.OpenGate();
  EXPECT_EQ(w.scroller->patchesSpawnedCount(), 1);
  // On the car's path (heading -45 at 1 unit/s) about 1 s ahead.
  BoxCollider& marker = static_cast<BoxCollider&>(w.Thing("SpawnNew", {-1.3f, -6.57f, 0}));
  // The car crosses this square along its diagonal, about 0.85 units, which at 1 unit per second
  // is more than 40 steps of overlap. A handler called on each of them would place far more than
  // one patch.
  marker.size = {0.6f, 0.6f};
  w.Run(3);
  EXPECT_EQ(w.scroller->patchesSpawnedCount(), 2);
  EXPECT_FLOAT_EQ(w.scroller->CurrentPatchLocation, 50);
  EXPECT_TRUE(marker.gameObject().activeSelf()) << "the marker stays";
  // Two direct calls stand for two separate contacts, and each places a patch: 2 + 2 = 4.
  w.car->OnTriggerEntry(marker);
  w.car->OnTriggerEntry(marker);
  EXPECT_EQ(w.scroller->patchesSpawnedCount(), 4);
}

TEST(Pickups, AWallEndsTheRunAndHidesTheHintEvenInTheFirstRuns) {
  GameWorld w;
  w.Start();
  w.OpenGate();
  w.Frames(5);
  EXPECT_TRUE(w.tutorial->activeSelf()) << "shown while GamePlayedCount <= 4";
  w.car->OnTriggerEntry(w.Thing("Wall", {50, 50, 0}));
  EXPECT_FALSE(w.tutorial->activeSelf());
  EXPECT_EQ(w.events->CurrentScreen, 1);
  EXPECT_FALSE(w.tymParticles->activeSelf());
  EXPECT_TRUE(w.car->gameObject().activeSelf()) << "a crashed car stays visible";
  EXPECT_EQ(w.body->GetComponent<SpriteRenderer>()->color, w.car->Dead_color);
  Vector3 at = w.car->transform().position();
  // A driving car switches the hint on again in these first runs, so hiding it once at the crash
  // is not enough. The extra frames prove that the stopped car leaves it off.
  w.Frames(5);
  EXPECT_FALSE(w.tutorial->activeSelf()) << "the stopped car no longer shows it";
  EXPECT_EQ(w.car->transform().position(), at);
}

TEST(Pickups, ARestartStartsWithoutTheLastRunsTail) {
  GameWorld w;
  w.Start();
  w.OpenGate();
  for (int i = 0; i < 2; ++i) w.car->OnTriggerEntry(w.Thing("Collectible", {50, 50, 0}));
  w.events->DisplayGameover();
  w.events->Restart();
  w.Run(0.8);
  EXPECT_EQ(w.events->CurrentScreen, 0);
  EXPECT_EQ(w.car->TailCount, 0);
  for (Transform* t : w.car->tailParts) EXPECT_FALSE(t->gameObject().activeSelf());
  // The first pickup of the new run must take slot 0 again. A count left over from the two earlier
  // pickups would seat the segment further down the tail.
  w.car->OnTriggerEntry(w.Thing("Collectible", {50, 50, 0}));
  EXPECT_EQ(w.car->tailParts[0]->position(), w.car->transform().position());
}

// The angle is the direction from the segment to its leader, measured from the +x axis: a segment
// 3 below looks up at 90, one 3 above looks down at 270. A segment exactly on its leader has no
// direction and gets 0.
TEST(Tail, FacesItsLeader) {
  struct Case {
    Vector3 segment_from_leader;
    float want;  // eulerAngles().z
  } cases[] = {{{0, 0, 0}, 0}, {{0, -3, 0}, 90}, {{0, 3, 0}, 270}, {{3, 0, 0}, 180}};
  for (const Case& c : cases) {
    GameWorld w;
    w.Start();  // the gate stays shut: the car stands still
    w.car->OnTriggerEntry(w.Thing("Collectible", {50, 50, 0}));
    Transform& seg = *w.car->tailParts[0];
    seg.SetPosition(w.car->transform().position() + c.segment_from_leader);
    w.Frames(1);
    EXPECT_NEAR(seg.eulerAngles().z, c.want, 1e-3) << c.segment_from_leader.x << "," << c.segment_from_leader.y;
  }
}

TEST(Tail, SettlesAboutSpeedTimesOverTimeBehindItsLeader) {
  GameWorld w;
  w.car->AngleInDegrees = 0;  // straight up
  w.shadow->AngleInDegrees = 0;
  w.car->ForwardSpeed = 1;
  w.Start();
  w.OpenGate();
  for (int i = 0; i < 2; ++i) w.car->OnTriggerEntry(w.Thing("Collectible", {50, 50, 0}));
  w.Run(5);
  float car = w.car->transform().position().y;
  float s0 = w.car->tailParts[0]->position().y;
  float s1 = w.car->tailParts[1]->position().y;
  EXPECT_NEAR(car - s0, 1 * 0.2f, 0.02f);
  EXPECT_NEAR(s0 - s1, 1 * 0.2f, 0.02f);
}

// tailCars and tailColors are matched by index. Yellow stands second in the first case, so code
// that took the first colour would give blue and fail.
TEST(Tail, TakesTheTintOfTheCarBeingDriven) {
  const Color own{1, 1, 0.5f, 1}, blue{0.2f, 0.4f, 1, 1}, yellow{1, 0.8f, 0.2f, 1};
  struct Case {
    std::vector<std::string> cars;
    std::vector<Color> colors;
    Color want;
  } cases[] = {{{"blue", "yellow"}, {blue, yellow}, yellow},
               {{"blue"}, {blue}, own}};  // a car without a tint keeps the segments' own colour
  for (const Case& c : cases) {
    GameWorld w;
    // The segments are cloned from this prefab, so it needs its renderer and colour before Start
    // makes them.
    w.car->tailPrefab->AddComponent<SpriteRenderer>().color = own;
    w.car->tailCars = c.cars;
    w.car->tailColors = c.colors;
    w.Start();
    ASSERT_EQ(w.data->CurrentCar(), "yellow");
    w.car->OnTriggerEntry(w.Thing("Collectible", {50, 50, 0}));
    EXPECT_EQ(w.car->tailParts[0]->gameObject().GetComponent<SpriteRenderer>()->color, c.want) << c.cars.size();
  }
}

TEST(Tail, ASegmentFallenBelowTheViewIsPutAwayWhileOneInViewFollows) {
  GameWorld w;
  GameObject& view = w.Make("Main Camera");
  // The camera's size is half the height of its view, so 10 around y 0 puts the bottom edge at y
  // -10.
  view.AddComponent<Camera>().size = 10;
  view.transform().SetPosition({0, 0, -10});
  w.Start();
  w.OpenGate();
  for (int i = 0; i < 2; ++i) w.car->OnTriggerEntry(w.Thing("Collectible", {50, 50, 0}));
  Transform &near = *w.car->tailParts[0], &far = *w.car->tailParts[1];
  w.Frames(1);
  far.SetPosition({0, -11.5f, 0});  // beyond the view's bottom edge at y -10 by more than a segment
  Vector3 was = near.position();
  w.Frames(2);
  EXPECT_FALSE(far.gameObject().activeSelf()) << "put away";
  EXPECT_TRUE(near.gameObject().activeSelf());
  EXPECT_NE(near.position(), was) << "still following";
  EXPECT_EQ(w.car->TailCount, 2) << "the tail keeps its length";
}

TEST(Shadow, RepeatsTheCarsPathShiftedDown) {
  GameWorld w;
  w.Start();
  w.OpenGate();
  // Steps at which the finger goes down and up in turn: held from 10 to 40, from 45 to 120, and so
  // on. The pair 230 and 231 is a release lasting a single step, which both cars must see in the
  // same step to stay together.
  const int toggles[] = {10, 40, 45, 120, 200, 230, 231, 400};
  int next = 0;
  bool held = false;
  for (int step = 0; step < 500; ++step) {
    if (next < 8 && toggles[next] == step) {
      held = !held;
      if (held) { w.car->OnClickTapDown(); w.shadow->OnClickTapDown(); }
      else { w.car->OnClickTapUp(); w.shadow->OnClickTapUp(); }
      ++next;
    }
    w.Frames(1);
  }
  Transform& car = w.car->transform();
  Transform& sh = w.shadow->transform();
  EXPECT_NEAR(Heading(sh), Heading(car), 0.01);
  EXPECT_NEAR(sh.position().x, car.position().x, 0.01);
  EXPECT_NEAR(sh.position().y, car.position().y - 0.15f, 0.01);
}

// The wall is 3 units wide and centred on the car, so it also covers the shadow 0.15 below. Each
// car plays the crash sound, but only the first to report the crash may count the game and bring
// up the screen.
TEST(Shadow, BothCarsOnAWallInOneStepPlayTheSoundTwiceAndShowTheScreenOnce) {
  GameWorld w;
  w.Start();
  w.OpenGate();
  w.Frames(10);
  BoxCollider& wall = static_cast<BoxCollider&>(w.Thing("Wall", w.car->transform().position()));
  wall.size = {3, 3};
  w.Frames(1);
  EXPECT_EQ(w.sfxGameover->playCount(), 2u);
  EXPECT_EQ(w.data->GamePlayedCount, 1);
  EXPECT_EQ(w.events->gamePlayed(), 1);
  EXPECT_FALSE(w.shadow->gameObject().activeSelf());
  EXPECT_EQ(w.events->CurrentScreen, 1);
}

// The shadow's crash ends the run without going through the car's own crash handling, so the car
// keeps its Right_color and its particles. When the car itself hits a wall it takes Dead_color and
// the particles go off.
TEST(Shadow, AShadowOnAWallFirstLeavesTheCarUntintedWithItsEffectOn) {
  GameWorld w;
  w.Start();
  w.OpenGate();
  w.Frames(10);
  w.shadow->OnTriggerEntry(w.Thing("Collectible", {50, 50, 0}));
  EXPECT_EQ(w.events->CurrentScreen, 0) << "the shadow takes no pickups";
  w.shadow->OnTriggerEntry(w.Thing("Wall", {50, 50, 0}));
  EXPECT_EQ(w.events->CurrentScreen, 1);
  EXPECT_FALSE(w.shadow->gameObject().activeSelf());
  EXPECT_TRUE(w.tymParticles->activeSelf());
  EXPECT_EQ(w.body->GetComponent<SpriteRenderer>()->color, w.car->Right_color);
}

TEST(Camera, MenuViewThenEasingToTheCarWithoutPassingAndNeverInXOrZ) {
  GameWorld w;
  w.Start();
  Transform& cam = w.camera->transform();
  w.Frames(10);
  EXPECT_FLOAT_EQ(cam.position().y, -13) << "the menu view";
  w.menu->menuIsActive = false;  // closed, the gate still shut: the car stands
  // Worked out once, which holds only because the shut gate keeps the car still. The camera must
  // close in on this height from below and never drop back.
  float goal = w.car->transform().position().y + w.camera->Offset;
  float last = cam.position().y;
  for (int i = 0; i < 400; ++i) {
    w.Frames(1);
    ASSERT_LE(cam.position().y, goal);
    ASSERT_GE(cam.position().y, last);
    last = cam.position().y;
  }
  EXPECT_NEAR(last, goal, 1e-3);
  w.OpenGate();
  w.car->OnClickTapDown();
  for (int i = 0; i < 200; ++i) {
    // Switches the finger every 37 frames: down at 0, 74 and 148, up at 37, 111 and 185. The car
    // swerves both ways, so a camera that followed it in x would be caught.
    if (i % 37 == 0) (i % 74 ? w.car->OnClickTapUp() : w.car->OnClickTapDown());
    w.Frames(1);
    ASSERT_FLOAT_EQ(cam.position().x, 3);
    ASSERT_FLOAT_EQ(cam.position().z, -10);
  }
}

TEST(Rotation, TurnsByTheRateTimesTheFrameTimeAtAnyFrameRate) {
  for (float dt : {1.0f / 60, 1.0f / 30, 0.25f}) {
    for (float speed : {45.0f, -45.0f}) {
      Harness h;
      GameObject& prop = h.Make("Prop");
      prop.AddComponent<Rotation>().speed = speed;
      h.Start();
      // Two seconds' worth of frames: 120, 60 or 8. Adding 0.5 rounds to the nearest count, as a
      // quotient just under 120 would otherwise be cut to 119. At 45 degrees a second that makes
      // 90, and the opposite turn reads as 270, not -90.
      h.Frames(static_cast<int>(2 / dt + 0.5f), dt);
      EXPECT_NEAR(prop.transform().eulerAngles().z, speed > 0 ? 90 : 270, 1e-2) << dt << " " << speed;
    }
  }
}

}  // namespace
}  // namespace zt::test
