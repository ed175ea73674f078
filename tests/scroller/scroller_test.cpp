// The endless track on four small slots: the placement sequence, the hand-over to the
// circle slots, re-arming pickups, and the wall colour blend.
#include <gtest/gtest.h>

#include "support/fixture.h"

namespace zt::test {
namespace {

// Height is the one coordinate the placements change, so the tests tell slots apart by it alone.
float Y(GameObject* o) { return o->transform().position().y; }

/// Which slot moved since `before`, or -1.
int Moved(GameWorld& w, const float (&before)[4]) {
  // The comparison is exact, so a slot placed again at the height it already had counts as
  // unmoved. If two slots moved, the expectation fails but the loop goes on and returns the later
  // one.
  int moved = -1;
  for (int s = 0; s < 4; ++s)
    if (Y(w.slots[s].slot) != before[s]) {
      EXPECT_EQ(moved, -1) << "one slot per placement";
      moved = s;
    }
  return moved;
}

TEST(EndlessScroller, ThePlacementSequenceOfARun) {
  // The heights are taken before Start because Start itself makes the first placement. Step 1 of
  // the table therefore triggers nothing and only checks what Start did.
  GameWorld w;
  float before[4];
  for (int s = 0; s < 4; ++s) before[s] = Y(w.slots[s].slot);
  w.Start();  // call 1: Init at the run's set-up
  // The heights rise by 50 per placement, except across the hand-over, where the gap is 70: 150
  // for the last normal slot, then 220 for the first circle slot. Call 5 places nothing, yet it
  // still raises the patch count, so the count follows calls and not placements.
  struct Step {
    int call;
    bool routine;  // caused by the hand-over routine (wait 2 s) instead of a marker
    int slot;      // 0, 1 normal; 2, 3 circle; -1 nothing placed
    float y;
  } steps[] = {{1, false, 1, 0},   {2, false, 0, 50},   {3, false, 1, 100}, {4, false, 0, 150},
               {5, false, -1, 0},  {6, true, 3, 220},   {7, false, 2, 270}, {8, false, 3, 320},
               {9, false, 2, 370}};
  for (const Step& st : steps) {
    SCOPED_TRACE("call " + std::to_string(st.call));
    if (st.call > 1) {
      for (int s = 0; s < 4; ++s) before[s] = Y(w.slots[s].slot);
      // One frame is 0.02 s here, so 2.02 s is one frame beyond the routine's 2 s wait.
      if (st.routine) w.Run(2.02);
      else w.scroller->SpawnNextPrefab();
    }
    EXPECT_EQ(Moved(w, before), st.slot);
    if (st.slot >= 0) EXPECT_FLOAT_EQ(Y(w.slots[st.slot].slot), st.y);
    EXPECT_EQ(w.scroller->patchesSpawnedCount(), st.call);
  }
  EXPECT_FLOAT_EQ(w.slots[0].slot->transform().position().x, 0) << "only y changes";
  // No time has passed since step 6, because the later steps call the scroller directly. The
  // level-up object is due 1 s after that step.
  w.Run(1.02);
  EXPECT_TRUE(w.levelUp->activeSelf());
}

TEST(EndlessScroller, AMarkerDuringTheHandOverPlacesCircleSlotTwoAndTheRoutineThenSlotOne) {
  GameWorld w;
  w.Start();
  for (int i = 0; i < 4; ++i) w.scroller->SpawnNextPrefab();  // calls 2..5; the hand-over begins
  EXPECT_TRUE(w.scroller->firstCircleHasSpawned());
  // Stops halfway through the routine's 2 s wait, so the next call arrives while the routine is
  // pending.
  w.Run(1);
  w.scroller->SpawnNextPrefab();
  EXPECT_FLOAT_EQ(Y(w.slots[3].slot), 250);
  // Brings the time since the hand-over to 2.02 s, which lets the routine place its slot.
  w.Run(1.02);
  EXPECT_FLOAT_EQ(Y(w.slots[2].slot), 270);
  // The marker's placement is already 1.02 s old at this point, so an object still inactive shows
  // that the marker did not start the 1 s delay.
  EXPECT_FALSE(w.levelUp->activeSelf());
  w.Run(1.02);
  EXPECT_TRUE(w.levelUp->activeSelf()) << "1 s after the routine's placement";
}

TEST(EndlessScroller, APlacementReArmsOnlyTheChosenVariantsPickups) {
  GameWorld w;
  w.Start();
  Slot& slot = w.slots[1];  // normal slot 2: placed by calls 1 and 3
  // Collects the children of both pickup groups of one variant. Each variant must have both
  // groups, since the result of Find is used unchecked.
  auto pickups = [](GameObject* variant) {
    std::vector<GameObject*> out;
    for (const char* group : {"Collectibles", "Gems"}) {
      Transform* g = variant->transform().Find(group);
      for (int i = 0; i < g->childCount(); ++i) out.push_back(&g->GetChild(i)->gameObject());
    }
    return out;
  };
  // Every variant's pickups are switched off, so one found active later can only have been
  // re-armed by the placement.
  for (GameObject* v : slot.variants)
    for (GameObject* p : pickups(v)) p->SetActive(false);  // taken on an earlier visit
  // Call 2 goes to the other normal slot; call 3 comes back to this one. The decision read
  // afterwards is thus the one made for this slot.
  w.scroller->SpawnNextPrefab();
  w.scroller->SpawnNextPrefab();
  int chosen = w.scroller->decision();
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(slot.variants[static_cast<size_t>(v)]->activeSelf(), v == chosen) << v;
    for (GameObject* p : pickups(slot.variants[static_cast<size_t>(v)]))
      EXPECT_EQ(p->activeSelf(), v == chosen) << "variant " << v;
  }
}

TEST(EndlessScroller, TheBlendStopsWhenTheSquaredDistanceIsBelowTheTolerance) {
  struct Case {
    float offset;
    bool stops;
  } cases[] = {{0, true}, {0.000009f, true}, {0.000011f, false}, {0.5f, false}};
  for (const Case& c : cases) {
    GameWorld w;
    // Both colours have a green of 0, so the offset added below is the whole green value and is
    // not lost in rounding against a larger number.
    w.scroller->GradientColor = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    w.scroller->ColorTransitioningInterval = 0.1f;
    w.Start();
    // Twenty frames are 0.4 s, ample for an interval of 0.1 s.
    for (int i = 0; i < 20 && !w.scroller->colorTransitioning(); ++i) w.Frames(1);
    ASSERT_TRUE(w.scroller->colorTransitioning());
    Color target = w.scroller->GradientColor[static_cast<size_t>(w.scroller->decideColor())];
    Color start = target;
    start.g += c.offset;
    // Replaces the wall colour in mid-blend, so the next frame starts at a known distance from the
    // target. An offset of 0.000009 gives a squared distance of 8.1e-11 and stops the blend;
    // 0.000011 gives 1.21e-10 and does not.
    w.wall->color = start;
    w.Frames(1);
    EXPECT_EQ(!w.scroller->colorTransitioning(), c.stops) << c.offset;
    if (c.stops) EXPECT_EQ(w.wall->color.g, start.g) << "an equal colour is left as it is";
    else EXPECT_LT(w.wall->color.g, start.g) << "a differing one closes 3 x step of the gap";
  }
}

TEST(EndlessScroller, AOneColourPaletteNeverChangesTheWallAndKeepsPausing) {
  GameWorld w;
  w.scroller->GradientColor = {{0.2f, 0.4f, 0.6f, 1}};
  w.scroller->ColorTransitioningInterval = 0.5f;
  w.Start();
  Color only = w.scroller->GradientColor[0];
  int pauses = 0;
  bool was = false;
  for (int i = 0; i < 250; ++i) {  // 5 s
    w.Frames(1);
    bool now = w.scroller->colorTransitioning();
    // Counts the frames on which a transition ends. In 5 s an interval of 0.5 s fits ten times, so
    // asking for 8 leaves room for the frames spent in between.
    if (was && !now) ++pauses;
    was = now;
    // Compared exactly on every frame, since even a rounding drift would mean that the blend had
    // written to the wall.
    ASSERT_EQ(w.wall->color.r, only.r);
    ASSERT_EQ(w.wall->color.g, only.g);
    ASSERT_EQ(w.wall->color.b, only.b);
  }
  EXPECT_GE(pauses, 8) << "a new delayed call after every pause";
}

}  // namespace
}  // namespace zt::test
