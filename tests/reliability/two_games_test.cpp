// Two games on one data folder: the second refuses with one line and exit code 2 while
// the first runs, and a first game killed outright leaves nothing that stops the next.
#include <gtest/gtest.h>

#include <thread>

#include "program.h"

namespace zt::test {
namespace {

TEST(TwoGames, TheSecondOnAFolderInUseRefusesAndAKilledFirstLeavesNothingStale) {
  fs::path dir = FreshDir("two_games");
  const std::string data = (dir / "data").string();
  int out_fd = -1, err_fd = -1;
  pid_t first = Spawn({ProgramPath(), "--headless", "--bot", "--seconds", "1000000", "--data-dir", data}, {}, &out_fd,
                      &err_fd);
  ASSERT_GT(first, 0);
  // The first game holds the folder once its settings file is there.
  for (int i = 0; i < 400 && !fs::exists(fs::path(data) / "settings.db"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(fs::exists(fs::path(data) / "settings.db"));

  Child second = RunProgram({ProgramPath(), "--headless", "--seconds", "5", "--data-dir", data, "--report", "-"});
  EXPECT_EQ(second.exit_code, 2) << second.err;
  EXPECT_TRUE(second.out.empty()) << "the refused game ran: " << second.out.substr(0, 200);
  ASSERT_EQ(second.ErrLines().size(), 1u) << second.err;
  EXPECT_NE(second.err.find(data), std::string::npos) << "names the folder: " << second.err;
  EXPECT_NE(second.err.find("already"), std::string::npos) << second.err;

  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  close(out_fd);
  close(err_fd);
  Child third = RunProgram({ProgramPath(), "--headless", "--seconds", "1", "--data-dir", data, "--report", "-"});
  EXPECT_EQ(third.exit_code, 0) << third.err;
  EXPECT_TRUE(third.LastReport().is_object()) << third.out;
}

// Folders apart are games apart, at the same time.
TEST(TwoGames, OnTwoFoldersBothRun) {
  fs::path dir = FreshDir("two_folders");
  int out_fd = -1, err_fd = -1;
  pid_t first = Spawn({ProgramPath(), "--headless", "--bot", "--seconds", "1000000", "--data-dir", (dir / "a").string()},
                      {}, &out_fd, &err_fd);
  ASSERT_GT(first, 0);
  for (int i = 0; i < 400 && !fs::exists(dir / "a" / "settings.db"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  Child other = RunProgram({ProgramPath(), "--headless", "--seconds", "1", "--data-dir", (dir / "b").string()});
  EXPECT_EQ(other.exit_code, 0) << other.err;
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  close(out_fd);
  close(err_fd);
}

}  // namespace
}  // namespace zt::test
