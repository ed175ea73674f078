#pragma once
// One launch of the real game, headless, for the online tests: its reports and its log.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/server_test.h"

namespace zt::test {

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Launch {
  std::vector<json> reports;
  std::string err;  // the log, as --verbose writes it
  const json& last() const { return reports.back(); }
};

// The game on `data` running `script`, online at `url` (empty: the local provider).
inline Launch Play(const fs::path& dir, const fs::path& data, const std::string& url, const std::string& script,
                   uint64_t seed = 1, int seconds = 600) {
  static int n = 0;
  const fs::path in = dir / ("script" + std::to_string(++n) + ".txt");
  const fs::path err = dir / ("err" + std::to_string(n) + ".txt");
  std::ofstream(in) << script;
  const std::string cmd = std::string(ZT_BINARY_DIR) + "/zigtail --headless --verbose --seconds " +
                          std::to_string(seconds) + " --seed " + std::to_string(seed) + " --assets " + Assets() +
                          " --data-dir " + data.string() + " --input " + in.string() + " --report -" +
                          (url.empty() ? "" : " --services " + url) + " 2>" + err.string();
  Launch l;
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t got; (got = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, got);
  EXPECT_EQ(pclose(p), 0) << cmd << "\n" << ReadAll(err);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) l.reports.push_back(json::parse(line));
  l.err = ReadAll(err);
  if (l.reports.empty()) ADD_FAILURE() << "no report from " << cmd;
  return l;
}

}  // namespace zt::test
