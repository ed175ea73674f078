// The frame thread reads and writes settings every frame; in the steady state
// that must not touch the heap. Counts operator new on the calling thread only,
// so the commit thread's work does not count.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "allocation_counter.h"
#include "engine/settings_store.h"
#include "test_support.h"

namespace zt {
namespace {

const std::string kLongA = "a car name well past any small-string buffer";
const std::string kLongB = "another car name, also too long for the buffer";

void PlayFrame(SettingsStore& s, int i) {
  s.SetInt("Gems", i);
  s.SetString("Car", i % 2 ? kLongA : kLongB);
  s.SetInt("Best", 7);  // unchanged
  s.EndFrame();
  s.Flush();
}

struct Factory {
  const char* name;
  std::function<std::unique_ptr<SettingsStore>(const test::TempDir&)> open;
};

void PrintTo(const Factory& f, std::ostream* os) { *os << f.name; }

class SettingsStoreAllocations : public testing::TestWithParam<Factory> {};

TEST_P(SettingsStoreAllocations, ReadsAndSteadyFramesDoNotAllocate) {
  test::TempDir dir;
  auto s = GetParam().open(dir);
  for (int i = 0; i < 12; ++i) PlayFrame(*s, i);  // warm up the batch buffers

  const std::size_t before = test::AllocationsOnThisThread();
  int sum = 0;
  std::size_t len = 0;
  for (int i = 12; i < 200; ++i) {
    sum += s->GetInt("Gems") + s->GetInt("Missing", 1) + s->HasKey("Car");
    len += s->GetString("Car").size() + s->GetString("Gems").size();
    s->SetInt("Gems", s->GetInt("Gems"));
    s->SetString("Car", s->GetString("Car"));
    PlayFrame(*s, i);
  }
  EXPECT_EQ(test::AllocationsOnThisThread() - before, 0u);
  EXPECT_GT(sum + static_cast<int>(len), 0);
  EXPECT_EQ(s->GetInt("Gems"), 199);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SettingsStoreAllocations,
    testing::Values(Factory{"File",
                            [](const test::TempDir& d) {
                              return SettingsStore::Open(d.str(), nullptr);
                            }},
                    Factory{"InMemory",
                            [](const test::TempDir&) { return SettingsStore::InMemory(); }}),
    [](const testing::TestParamInfo<Factory>& info) { return info.param.name; });

}  // namespace
}  // namespace zt
