// The store on a small or full disk, a real tmpfs mounted in a mount namespace of this
// test's own: the log stays small over a long session, a full disk is said once and
// again when saving works, nothing is lost while it lasts, and a launch on a full disk
// says what happened.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::LogCatcher;
using test::Peer;

// A tmpfs of `size` mounted on a fresh folder; empty when this process may not mount
// one (not root, or no mount namespaces), with the reason in *why.
class SmallDisk {
 public:
  SmallDisk(const std::string& size, std::string* why) {
    if (geteuid() != 0) {
      *why = "needs root to mount a small tmpfs (CI runs the tests as root)";
      return;
    }
    // A private namespace: the mount is this process's alone and goes with it.
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      *why = std::string("cannot make a private mount namespace: ") + strerror(errno);
      return;
    }
    if (mount("tmpfs", dir_.str().c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      *why = std::string("cannot mount a tmpfs: ") + strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.str().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  std::string str() const { return dir_.str(); }
  std::string db() const { return dir_.db(); }
  fs::path path() const { return dir_.path(); }

  /// Fills what room is left with a file of its own, but for `leave` bytes.
  void Fill(std::uintmax_t leave = 0) {
    int fd = ::open((dir_.path() / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    static const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // The last few bytes too.
    while (::write(fd, "x", 1) > 0) {
    }
    ::close(fd);
    if (leave > 0) fs::resize_file(dir_.path() / "filler", fs::file_size(dir_.path() / "filler") - leave);
  }
  void Free() { fs::remove(dir_.path() / "filler"); }

 private:
  test::TempDir dir_;
  bool mounted_ = false;
};

std::uintmax_t WalSize(const SmallDisk& d) {
  std::error_code ec;
  auto n = fs::file_size(d.db() + "-wal", ec);
  return ec ? 0 : n;
}

TEST(SettingsStoreSmallDisk, ALongSessionKeepsTheLogSmallAndStoresEveryFrame) {
  std::string why;
  SmallDisk disk("256k", &why);
  if (!disk.mounted()) GTEST_SKIP() << why;
  LogCatcher log;
  std::uintmax_t biggest_wal = 0;
  {
    auto s = SettingsStore::Open(disk.str(), log.fn());
    ASSERT_TRUE(s->persistent());
    for (int i = 1; i <= 3000; ++i) {
      s->SetInt("GamePlayedCount", i);
      s->SetInt("Gems", 3 * i);
      s->SetString("currentCar", i % 2 ? "red" : "green_2");
      s->EndFrame();
      s->Flush();
      biggest_wal = std::max(biggest_wal, WalSize(disk));
    }
    EXPECT_EQ(Peer(disk.db()).ReadMany({"GamePlayedCount", "Gems"}),
              (std::vector<std::string>{"integer:3000", "integer:9000"}));
  }
  EXPECT_LE(biggest_wal, 96u * 1024) << "the log grows with the session";
  EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
  auto again = SettingsStore::Open(disk.str(), log.fn());
  EXPECT_EQ(again->GetInt("GamePlayedCount"), 3000);
  EXPECT_TRUE(again->persistent());
}

TEST(SettingsStoreSmallDisk, AFullDiskIsSaidOnceNothingIsLostAndSavingResumesWhenSpaceReturns) {
  std::string why;
  SmallDisk disk("512k", &why);
  if (!disk.mounted()) GTEST_SKIP() << why;
  LogCatcher log;
  const std::string big(200 * 1024, 'g');  // needs pages the file does not have yet
  {
    auto s = SettingsStore::Open(disk.str(), log.fn());
    s->SetInt("Gems", 1);
    s->EndFrame();
    s->Flush();
    disk.Fill();
    for (int i = 2; i <= 5; ++i) {
      s->SetInt("Gems", i);
      s->SetString("Big", big + std::to_string(i));
      s->EndFrame();
      s->Flush();
    }
    EXPECT_EQ(log.count("cannot save progress (the disk is full)"), 1) << testing::PrintToString(log.lines());
    EXPECT_EQ(s->GetInt("Gems"), 5) << "the session keeps its progress";

    disk.Free();
    s->Flush();  // a retry, with nothing new written
    EXPECT_EQ(log.count("progress saved again"), 1) << testing::PrintToString(log.lines());
    EXPECT_EQ(Peer(disk.db()).Read("Gems"), "integer:5");

    // Full again when the game closes: the last attempt at exit finds room.
    disk.Fill();
    s->SetInt("Gems", 6);
    s->SetString("Big", big + "6");
    s->EndFrame();
    s->Flush();
    disk.Free();
  }
  EXPECT_EQ(Peer(disk.db()).Read("Gems"), "integer:6");
  EXPECT_EQ(log.foreign_thread_lines(), 0);
}

// With no room at all, or room for the file's first page but not for its log: said as it
// is, no file left behind, and the session's progress stored once there is room.
class FirstLaunchOnAFullDisk : public testing::TestWithParam<int> {};

TEST_P(FirstLaunchOnAFullDisk, SaysTheDiskIsFullAndStoresTheSessionWhenThereIsRoom) {
  std::string why;
  SmallDisk disk("256k", &why);
  if (!disk.mounted()) GTEST_SKIP() << why;
  disk.Fill(static_cast<std::uintmax_t>(GetParam()) * 1024);
  LogCatcher log;
  {
    auto s = SettingsStore::Open(disk.str(), log.fn());
    ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
    EXPECT_NE(log.lines()[0].find("cannot be created: the disk is full"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("saved as soon as there is room"), std::string::npos) << log.lines()[0];
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(disk.db() + suffix)) << suffix;
    s->SetInt("Gems", 3);
    s->SetString("currentCar", "red");
    s->EndFrame();
    s->Flush();
    EXPECT_EQ(s->GetInt("Gems"), 3);
    EXPECT_EQ(log.lines().size(), 1u) << "said once: " << testing::PrintToString(log.lines());

    disk.Free();
    s->SetInt("Gems", 4);
    s->EndFrame();
    s->Flush();
    EXPECT_EQ(log.count("progress saved again"), 1) << testing::PrintToString(log.lines());
  }
  EXPECT_EQ(Peer(disk.db()).ReadMany({"Gems", "currentCar"}), (std::vector<std::string>{"integer:4", "text:red"}));
}

INSTANTIATE_TEST_SUITE_P(RoomLeftKb, FirstLaunchOnAFullDisk, testing::Values(0, 8, 20));

// A launch on a disk that filled up since: the stored progress is read, and the session's
// own is stored on top of it once there is room, nothing of the old lost.
TEST(SettingsStoreSmallDisk, ALaterLaunchOnAFullDiskReadsTheFileAndStoresTheSessionWhenThereIsRoom) {
  std::string why;
  SmallDisk disk("256k", &why);
  if (!disk.mounted()) GTEST_SKIP() << why;
  {
    auto s = SettingsStore::Open(disk.str(), nullptr);
    s->SetInt("Gems", 5);
    s->SetInt("BestScore", 40);
    s->EndFrame();
  }
  ASSERT_FALSE(fs::exists(disk.db() + "-wal") && fs::file_size(disk.db() + "-wal") > 0);
  fs::remove(disk.db() + "-shm");
  disk.Fill();
  LogCatcher log;
  {
    auto s = SettingsStore::Open(disk.str(), log.fn());
    EXPECT_EQ(s->GetInt("Gems"), 5);
    EXPECT_EQ(s->GetInt("BestScore"), 40);
    s->SetInt("Gems", 15);
    s->EndFrame();
    s->Flush();
    disk.Free();
    s->Flush();
  }
  ASSERT_GE(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("the disk is full"), std::string::npos) << log.lines()[0];
  EXPECT_EQ(log.count("progress saved again"), 1) << testing::PrintToString(log.lines());
  EXPECT_EQ(Peer(disk.db()).ReadMany({"Gems", "BestScore"}), (std::vector<std::string>{"integer:15", "integer:40"}))
      << testing::PrintToString(log.lines());
}

}  // namespace
}  // namespace zt
