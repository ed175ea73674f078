#pragma once
// A test with its own folder and database, on each backend in turn.
#include <gtest/gtest.h>

#include <memory>

#include "server/harness.h"
#include "support/fresh_dir.h"

namespace zt::test {

class ServerTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = FreshDir("server", name);
    db_ = GetParam() == Backend::kSqlite ? "sqlite:" + (dir_ / "zigtail-server.db").string() : Postgres::Get().NewDatabase();
  }
  /// A server on this test's database; the defaults suit a test's fast, fixed-seed runs.
  std::unique_ptr<ServerProcess> Start(std::vector<std::string> extra = {"--allow-fast-runs", "--fixed-seed", "3"},
                                       const std::string& sub = "") {
    fs::path d = sub.empty() ? dir_ : dir_ / sub;
    fs::create_directories(d);
    return std::make_unique<ServerProcess>(d, db_, std::move(extra));
  }
  fs::path dir_;
  std::string db_;
};

inline std::string ParamName(const ::testing::TestParamInfo<Backend>& info) { return BackendName(info.param); }

}  // namespace zt::test
